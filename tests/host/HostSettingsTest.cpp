#include "host/HostSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixtures/Shell.h"

namespace {

using Status = pc::IniRead::Status;

TEST(HostSettings, PcIniIsReadOrSaysWhyNot) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("varnoll-ini-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "dir.ini");
    std::ofstream(folder / "pc.ini") << "VIDEO = EGA\n";
    std::ofstream(folder / "bom.ini") << "\xEF\xBB\xBFVIDEO = EGA\n";
    std::ofstream(folder / "full.ini") << std::string(64 * 1024, ';');
    std::ofstream(folder / "over.ini") << std::string(64 * 1024 + 1, ';');
    ASSERT_EQ(mkfifo((folder / "fifo.ini").c_str(), 0600), 0);
    auto read = host::HostSettingsSources().readFile;
    struct Case {
        std::string path;
        Status status;
        std::string textOrFault;
    };
    const Case cases[] = {
        {(folder / "pc.ini").string(), Status::Read, "VIDEO = EGA\n"},
        {(folder / "bom.ini").string(), Status::Read, "VIDEO = EGA\n"},  // an editor's byte-order mark
        {(folder / "full.ini").string(), Status::Read, std::string(64 * 1024, ';')},
        {(folder / "over.ini").string(), Status::Unreadable, "is larger than 64 KiB"},
        {(folder / "none.ini").string(), Status::Missing, ""},
        {(folder / "dir.ini").string(), Status::Unreadable, "is a directory"},
        {(folder / "fifo.ini").string(), Status::Unreadable, "is not a regular file"},  // never waited on
        {"/dev/zero", Status::Unreadable, "is not a regular file"},                    // never read at all
        {"/dev/urandom", Status::Unreadable, "is not a regular file"},
    };
    for (const Case& test : cases) {
        pc::IniRead file = read(test.path);
        EXPECT_EQ(file.status, test.status) << test.path;
        EXPECT_EQ(file.status == Status::Read ? file.text : file.fault, test.textOrFault) << test.path;
    }
    std::filesystem::remove_all(folder);
}

// The door itself at start, as a sysop's service would run it.
TEST(HostSettings, TheDoorRefusesADeviceAsItsSettingsAtOnce) {
    const std::string door = VARNOLL_BINARY_DIR "/varnoll";
    std::string output = Shell("cd " + Quote(std::filesystem::temp_directory_path().string()) +
                               " && PC_INI=/dev/zero PC_CONSOLE=none timeout 10 " +
                               Quote(door) + " 2>&1; echo status=$?");
    EXPECT_NE(output.find("/dev/zero"), std::string::npos) << output;
    EXPECT_NE(output.find("is not a regular file"), std::string::npos) << output;
    EXPECT_EQ(output.find("status=124"), std::string::npos) << "it ends at once: " << output;
    EXPECT_EQ(output.find("status=0"), std::string::npos) << output;
}

}  // namespace
