// The board's configuration file taken apart: its lines, and the file itself
// read only when it is a short regular file.
#include "board/ConfigFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using board::ConfigLine;

std::string Shown(const std::vector<ConfigLine>& lines) {
    std::string text;
    for (const ConfigLine& line : lines)
        text += std::to_string(line.number) + ":[" + line.key + "]=[" + line.value + "] ";
    return text;
}

TEST(BoardConfigFile, LinesAreKeysAndValuesWithCommentsAndBlanksPassedOver) {
    struct Case {
        std::string text;
        std::string lines;  // as Shown gives them, or the fault
    };
    const Case cases[] = {
        {"nodes = 4\n", "1:[nodes]=[4] "},
        {"# the board\n\n  telnet=0.0.0.0:2323   # for everyone\r\nweb = 8080",
         "3:[telnet]=[0.0.0.0:2323] 4:[web]=[8080] "},
        {"\xEF\xBB\xBFuser = Joe Caller\n", "1:[user]=[Joe Caller] "},
        {"user = a = b\n", "1:[user]=[a = b] "},
        {"nodes =\n", "1:[nodes]=[] "},
        {"", ""},
        {"# only a comment", ""},
        {"nodes 4\n", "line 1: nodes 4: not key = value"},
        {"\n\n = 4\n", "line 3: = 4: not key = value"},
    };
    for (const Case& test : cases) {
        board::ConfigRead read = board::ParseConfigText(test.text);
        EXPECT_EQ(read.lines ? Shown(*read.lines) : read.error, test.lines) << test.text;
    }
}

TEST(BoardConfigFile, OnlyAShortRegularFileIsRead) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnoll-config-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "good.conf") << "nodes = 2\n";
    std::ofstream(folder / "bad.conf") << "nodes = 2\nthis is no setting\n";
    std::ofstream(folder / "huge.conf") << std::string(64 * 1024 + 1, '#');
    ASSERT_EQ(mkfifo((folder / "fifo.conf").c_str(), 0600), 0);
    struct Case {
        std::string name;
        std::string fault;  // empty: read
    };
    const Case cases[] = {
        {"good.conf", ""},
        {"bad.conf", "bad.conf:2: this is no setting: not key = value"},
        {"huge.conf", "huge.conf: larger than 64 KiB"},
        {"fifo.conf", "fifo.conf: not a regular file"},
        {"", ": not a regular file"},  // the folder itself
        {"missing.conf", "missing.conf: No such file or directory"},
    };
    for (const Case& test : cases) {
        board::ConfigRead read = board::LoadConfigFile((folder / test.name).string());
        if (test.fault.empty()) {
            ASSERT_TRUE(read.lines) << read.error;
            EXPECT_EQ(Shown(*read.lines), "1:[nodes]=[2] ");
        } else {
            EXPECT_FALSE(read.lines) << test.name;
            EXPECT_TRUE(read.error.ends_with(test.fault)) << read.error;
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
