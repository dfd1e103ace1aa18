#include "host/HostSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(HostSettings, PcIniIsReadOrSaysWhyNot) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("varnoll-ini-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "dir.ini");
    std::ofstream(folder / "pc.ini") << "VIDEO = EGA\n";
    auto read = host::HostSettingsSources().readFile;
    using Status = pc::IniRead::Status;

    pc::IniRead file = read((folder / "pc.ini").string());
    EXPECT_EQ(file.status, Status::Read);
    EXPECT_EQ(file.text, "VIDEO = EGA\n");
    EXPECT_EQ(read((folder / "none.ini").string()).status, Status::Missing);
    pc::IniRead directory = read((folder / "dir.ini").string());
    EXPECT_EQ(directory.status, Status::Unreadable);
    EXPECT_EQ(directory.fault, "is a directory");
    std::filesystem::remove_all(folder);
}

}  // namespace
