// The built door with a caller who stops reading, keeps typing, then drops the
// call: the door, held back waiting for room to send, notices the drop and ends
// with level 99, through the kit's UART driver and through the FOSSIL alike.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "door/core/HostRecords.h"
#include "fixtures/RealDoor.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Driver { Uart, Fossil };

// Longer than any buffer on the way, so the door is held back writing it.
void WriteLongDemoFile(const DoorFolder& folder) {
    std::ofstream file(folder.Path() / "DEMO.ANS", std::ios::binary);
    for (int line = 0; line < 20000; ++line) file << "line " << line << " of the demo art\r\n";
}

void UseFossil(const DoorFolder& folder) {
    std::filesystem::path path = folder.Path() / "NODE0" / "PCEDOOR.DA0";
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes[door::doorinfo::kCommType.offset] = char(door::doorinfo::kCommTypeFossil);
    std::ofstream(path, std::ios::binary) << bytes;
}

class HeldCallerDrop : public testing::TestWithParam<Driver> {};

TEST_P(HeldCallerDrop, ACallerWhoStopsReadingKeepsTypingAndDropsEndsTheDoorWithNinetyNine) {
    if (!RealDoor::Built()) GTEST_SKIP() << "the door is not built";
    DoorFolder folder(1);
    WriteLongDemoFile(folder);
    RealDoor::Start start;
    if (GetParam() == Driver::Fossil) {
        UseFossil(folder);
        start.environment["PC_FOSSIL"] = "on";
    }
    RealDoor door(folder, 0, start);
    ASSERT_TRUE(door.WaitFor("line 0 of the demo art")) << "the door shows its art";
    // The caller reads no more; what it types waits in the door's buffers.
    std::string typing(64 * 1024, 'k');
    int socket = door.CallerSocket();
    for (size_t sent = 0; sent < typing.size();) {
        ssize_t put = ::send(socket, typing.data() + sent, typing.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += size_t(put);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto dropped = Clock::now();
    ::shutdown(socket, SHUT_RDWR);
    EXPECT_EQ(door.Wait(), 99);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - dropped);
    EXPECT_LT(took.count(), 1000) << "the door ended " << took.count() << " ms after the drop";
}

INSTANTIATE_TEST_SUITE_P(Drivers, HeldCallerDrop, testing::Values(Driver::Uart, Driver::Fossil),
                         [](const auto& info) { return info.param == Driver::Uart ? "Uart" : "Fossil"; });

}  // namespace
