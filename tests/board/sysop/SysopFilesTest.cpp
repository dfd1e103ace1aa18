// The sysop's password file, where the door's log is, and the calls kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "board/sysop/DoorLog.h"
#include "board/sysop/PasswordFile.h"
#include "board/sysop/RecentCalls.h"
#include "fixtures/Shell.h"

namespace {

namespace sysop = board::sysop;

class SysopFiles : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("varnoll-sysop-files-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(SysopFiles, APasswordIsKeptAsAnOwnerOnlyArgon2idHashThatOnlyItMatches) {
    std::filesystem::path file = sysop::PasswordPath(folder_);
    EXPECT_FALSE(sysop::ReadPasswordFile(file).hash) << "none set";
    EXPECT_EQ(sysop::ReadPasswordFile(file).error, "");

    ASSERT_EQ(sysop::SetPassword(file, "correct horse"), "");
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(FileBytes(file).find("correct horse"), std::string::npos);
    sysop::PasswordRead read = sysop::ReadPasswordFile(file);
    ASSERT_TRUE(read.hash) << read.error;
    EXPECT_TRUE(read.hash->starts_with("$argon2id$"));
    EXPECT_TRUE(sysop::PasswordMatches(*read.hash, "correct horse"));
    for (const char* wrong : {"correct hors", "correct horse ", "Correct horse", ""})
        EXPECT_FALSE(sysop::PasswordMatches(*read.hash, wrong)) << wrong;

    std::string first = *read.hash;
    ASSERT_EQ(sysop::SetPassword(file, "correct horse"), "");
    EXPECT_NE(*sysop::ReadPasswordFile(file).hash, first) << "a salt of its own each time";
}

TEST_F(SysopFiles, APasswordFileOthersMayReadOrWithoutAHashIsRefused) {
    std::filesystem::path file = sysop::PasswordPath(folder_);
    ASSERT_EQ(sysop::SetPassword(file, "pw"), "");
    chmod(file.c_str(), 0644);
    sysop::PasswordRead read = sysop::ReadPasswordFile(file);
    EXPECT_FALSE(read.hash);
    EXPECT_NE(read.error.find("group or others may read it"), std::string::npos) << read.error;

    for (const char* text : {"pw\n", "", "$argon2i$v=19$m=4096\n", "$argon2id$v=19\n$argon2id$\n"}) {
        std::filesystem::remove(file);
        std::ofstream(file) << text;
        chmod(file.c_str(), 0600);
        read = sysop::ReadPasswordFile(file);
        EXPECT_FALSE(read.hash) << text;
        EXPECT_NE(read.error.find("holds no password hash"), std::string::npos) << read.error;
    }
}

TEST_F(SysopFiles, TheLogIsLineSixOfTheDoorsConfigurationInTheDoorFolderAsDosFindsIt) {
    std::filesystem::create_directories(folder_ / "Logs");
    std::ofstream(folder_ / "Logs" / "Apply.log") << "";
    struct Case {
        const char* line6;
        std::filesystem::path found;  // under the folder; empty: refused
    };
    const Case cases[] = {
        {"APPLY.LOG", "APPLY.LOG"},
        {"apply.log\r", "APPLY.LOG"},  // CR LF lines; a new log takes DOS's upper case
        {"LOGS\\APPLY.LOG", "Logs/Apply.log"},
        {"c:\\logs\\apply.log", "Logs/Apply.log"},
        {"\\Logs\\Apply.Log", "Logs/Apply.log"},
        {".\\logs\\APPLY.LOG", "Logs/Apply.log"},
        {"D:\\APPLY.LOG", ""},
        {"..\\APPLY.LOG", ""},
        {"", ""},
    };
    for (const Case& one : cases) {
        std::ofstream(folder_ / "varnoll.cfg", std::ios::trunc) << ";\n;\n;\n;\n;\n" << one.line6 << "\n;\n";
        sysop::DoorLogPath path = sysop::FindDoorLog(folder_);
        if (one.found.empty()) {
            EXPECT_EQ(path.path, "") << one.line6;
            EXPECT_NE(path.error, "") << one.line6;
        } else {
            EXPECT_EQ(path.path, folder_ / one.found) << one.line6;
        }
    }
    std::filesystem::remove(folder_ / "varnoll.cfg");
    EXPECT_NE(sysop::FindDoorLog(folder_).error, "");
}

TEST(SysopRecentCalls, TheLastThousandAreKeptNewestFirstWithTheirLevels) {
    sysop::RecentCalls calls;
    for (int i = 1; i <= int(sysop::kCallsKept) + 5; ++i)
        calls.Add({{}, i, "127.0.0.1", "", "error level " + std::to_string(i % 256), std::chrono::seconds(i)});
    ASSERT_EQ(calls.Newest().size(), sysop::kCallsKept);
    EXPECT_EQ(calls.Newest().front().node, int(sysop::kCallsKept) + 5);
    EXPECT_EQ(calls.Newest().back().node, 6);

    const std::pair<const char*, std::optional<int>> endings[] = {
        {"error level 0", 0}, {"error level 99", 99}, {"killed by signal 9", std::nullopt},
        {"busy", std::nullopt}, {"error level ", std::nullopt}, {"error level 3x", std::nullopt}};
    for (const auto& [ending, level] : endings)
        EXPECT_EQ(sysop::ErrorLevelOf({{}, 1, "", "", ending, {}}), level) << ending;
}

}  // namespace
