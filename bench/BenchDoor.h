#pragma once
#include <cstdint>
#include <string>

// A remote door for the line benchmarks: the kit's start-up on COM1, then one
// task for its caller. Runs a whole program on a fresh stand-in PC (host clock,
// no console) and returns its exit status; meant for a forked child.
namespace bench {

enum class DoorTask : uint8_t {
    EchoKeys,  // every key comes back, until kQuitKey
    ShowFile,  // on kGoKey the file is shown, then kDoneMark; ends on kQuitKey
    TakeKeys,  // keys are taken without echo; kEndKey is answered with kDoneMark; ends on kQuitKey
};

inline constexpr char kReadyMark[] = "ready>";
inline constexpr char kDoneMark[] = "<done";
inline constexpr char kQuitKey = 'Q';
inline constexpr char kGoKey = 'G';
inline constexpr char kEndKey = 'E';

// The node's driver: the kit's UART driver, or the FOSSIL driver over the
// PC's FOSSIL (CommType 3, PC_FOSSIL=on).
enum class PortDriver : uint8_t { Uart, Fossil };

// The file the ShowFile task shows (CP437 bytes). Set before the fork.
void SetBenchFile(const std::string& cp437);
// line: the PC_COM1 value.
int RunBenchDoor(DoorTask task, const std::string& line, PortDriver driver = PortDriver::Uart);

}  // namespace bench
