// The built door, headless, with a caller on its line and node files that
// cannot serve that caller: each is named on standard error, and the door ends
// at once with the level of a port that does not open instead of serving
// nobody until the inactivity timeout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/core/HostRecords.h"
#include "fixtures/RealDoor.h"
#include "fixtures/Shell.h"

namespace {

constexpr int kNoUartLevel = 202;  // the low byte of "no UART answers" (8906)

void SetDoorByte(const std::filesystem::path& file, size_t offset, uint8_t value) {
    std::string bytes = FileBytes(file);
    bytes[offset] = char(value);
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(BadNodeFile, AHeadlessDoorWithACallerNamesTheFileAndEnds) {
    if (!RealDoor::Built()) GTEST_SKIP() << "the door is not built";
    struct Case {
        const char* what;
        void (*spoil)(const std::filesystem::path& home);
        std::string named;  // the first notice, after "varnoll: C:\NODE0\"
        std::string why;    // why the door would run locally
    };
    const Case cases[] = {
        {"garbage for LocalLogin",
         [](const std::filesystem::path& home) { SetDoorByte(home / "PCEDOOR.DA0", door::doorinfo::kLocalLogin.offset, 7); },
         "PCEDOOR.DA0 holds garbage (LocalLogin is 7, not 0 or 1): the door runs locally.",
         "there is no usable C:\\NODE0\\PCEDOOR.DA0"},
        {"a directory for the door's file",
         [](const std::filesystem::path& home) {
             std::filesystem::remove(home / "PCEDOOR.DA0");
             std::filesystem::create_directory(home / "PCEDOOR.DA0");
         },
         "PCEDOOR.DA0 is a directory, not a node file: the door runs locally.",
         "there is no usable C:\\NODE0\\PCEDOOR.DA0"},
        {"a record that says local",
         [](const std::filesystem::path& home) { SetDoorByte(home / "PCEDOOR.DA0", door::doorinfo::kLocalLogin.offset, 1); },
         "", "C:\\NODE0\\PCEDOOR.DA0 says the caller is local (LocalLogin 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoorFolder folder(1);
        c.spoil(folder.Path() / "NODE0");
        RealDoor::Start start;
        start.standardError = folder.Path() / "STDERR.TXT";
        RealDoor door(folder, 0, start);
        door.WaitForHangUp();
        EXPECT_EQ(door.Wait(), kNoUartLevel);
        std::string errors = FileBytes(start.standardError);
        if (!c.named.empty()) {
            EXPECT_NE(errors.find("varnoll: C:\\NODE0\\" + c.named + "\r\n"), std::string::npos) << errors;
        }
        EXPECT_NE(errors.find("varnoll: COM1 has a caller, but the door runs locally: " + c.why + ".\r\n"),
                  std::string::npos)
            << errors;
        EXPECT_NE(errors.find("Error code: " + std::to_string(kNoUartLevel)), std::string::npos) << errors;
        EXPECT_EQ(door.Received().find("Handle"), std::string::npos) << "no form for a caller the door cannot serve";
    }
}

}  // namespace
