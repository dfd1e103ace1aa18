#include "board/ssh/LoginPassword.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "board/NodeFiles.h"

namespace board::ssh {
namespace {

TEST(LoginPassword, OnlyTheSameBytesMatch) {
    EXPECT_TRUE(SamePassword("open sesame", "open sesame"));
    for (const char* other : {"", "open", "open sesame ", "Open sesame", "open sesamf", "open sesame\n"})
        EXPECT_FALSE(SamePassword(other, "open sesame")) << "'" << other << "'";
    EXPECT_FALSE(SamePassword("", "")) << "an empty wanted password lets nobody in";
}

TEST(LoginPassword, ThePasswordIsTheFilesFirstLine) {
    std::filesystem::path file = std::filesystem::temp_directory_path() / ("varnoll-password-" + std::to_string(getpid()));
    for (auto [contents, password] : {std::pair{"secret\r\nsecond\n", "secret"}, std::pair{"with blanks \n", "with blanks "},
                                      std::pair{"no line end", "no line end"}}) {
        std::filesystem::remove(file);
        { std::ofstream(file) << contents; }
        std::filesystem::permissions(file, std::filesystem::perms::owner_read);
        LoginPassword read = ReadLoginPassword(file);
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.password, password);
    }
    std::filesystem::remove(file);
    EXPECT_NE(ReadLoginPassword(file).error.find("No such file"), std::string::npos);
}

}  // namespace
}  // namespace board::ssh

namespace board {
namespace {

TEST(UserNames, ANameTheRecordCannotHoldIsNotUsed) {
    for (const char* name : {"alice", "Joe Caller", "a", "x_y-z.1@home", "123456789012345678901234567890"})
        EXPECT_TRUE(UsableUserName(name)) << name;
    for (const char* name : {"", "   ", "1234567890123456789012345678901", "tab\there", "bell\a", "caf\xC3\xA9", "del\x7F"})
        EXPECT_FALSE(UsableUserName(name)) << name;
}

}  // namespace
}  // namespace board
