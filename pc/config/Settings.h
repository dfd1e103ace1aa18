#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "pc/clock/Clock.h"

// The stand-in PC's settings: a pc.ini file (in the current directory, or the
// file PC_INI names) and PC_* environment variables, which win over the file.
namespace pc {

enum class ConsoleKind { Terminal, None };
enum class VideoAdapter { Vga, Ega, Cga, Mda };
enum class UartKind { Uart8250, Uart16450, Uart16550, Uart16550A };
enum class ModelKind { At, Ps2 };

inline constexpr int kComPorts = 8;
// The FOSSIL's receive and send rings, per port, in bytes.
inline constexpr uint16_t kDefaultFossilBuffer = 4096;
inline constexpr uint16_t kSmallestFossilBuffer = 64;

struct Settings {
    ConsoleKind console = ConsoleKind::Terminal;
    clock::ClockSettings clock;
    std::map<char, std::string> drives;             // letter -> host directory; C: defaults to "/"
    std::array<std::string, kComPorts> lines;       // PC_COM1..8: the line attachment, "none" by default
    std::array<UartKind, kComPorts> uarts;          // PC_UART1..8
    bool fossil = false;
    uint16_t fossilReceiveBytes = kDefaultFossilBuffer;  // PC_FOSSIL_RX
    uint16_t fossilSendBytes = kDefaultFossilBuffer;     // PC_FOSSIL_TX
    unsigned emsKb = 0;
    unsigned xmsKb = 0;
    VideoAdapter video = VideoAdapter::Vga;
    uint8_t dosMajor = 3, dosMinor = 30;
    ModelKind model = ModelKind::At;
    std::string traceFile;                          // empty: no trace
    uint8_t traceCategories = 0;                    // trace::Category bits
    std::string recordPattern;                      // PC_RECORD: the call's asciicast file, %n and %t expanded; empty: none
    bool recordKeys = false;                        // PC_RECORD_KEYS: the caller's keys as input events
    std::string monitorPath;                        // PC_MONITOR: the socket viewers attach at; empty: none
    unsigned node = 0;                              // PC_NODE: the node a board runs the door on, for %n
    unsigned faultWrite = 0;                        // PC_FAULT_WRITE: die at this host file write; 0 never

    Settings();
};

// Where the settings come from: the environment (name -> value) and how to read
// a file. Kept apart so tests give both.
// What reading pc.ini found: no file there, its text, or why it cannot be read.
struct IniRead {
    enum class Status { Missing, Read, Unreadable } status = Status::Missing;
    std::string text;   // Read
    std::string fault;  // Unreadable: such as "is a directory"
};

struct SettingsSources {
    std::map<std::string, std::string> environment;
    std::function<IniRead(const std::string& path)> readFile;
    bool standardOutputIsTerminal = false;
};

struct SettingsResult {
    std::optional<Settings> settings;
    std::string error;  // one line naming the setting and the fault
};

SettingsResult LoadSettings(const SettingsSources& sources);

}  // namespace pc
