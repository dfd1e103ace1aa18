// nodefile import: other boards' drop files into the node files, read back
// with nodefile show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/Shell.h"

namespace {

using namespace std::string_literals;

const std::string kTool = VARNOLL_BINARY_DIR "/tools/nodefile";

std::string CrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::vector<std::string> First(std::vector<std::string> lines, size_t count) {
    lines.resize(count);
    return lines;
}

std::vector<std::string> DoorSys52() {
    std::vector<std::string> lines{
        "COM2:", "19200", "8", "4", "38400", "Y", "Y", "Y", "Y", "Ann Example", "Springfield, Il.", "555 0100",
        "555 0199", "SECRETPW", "110", "1456", "03/14/88", "7560", "126", "GR", "23", "Y", "1,2,3", "7", "01/01/99",
        "1", "Z", "12", "34", "0", "999999", "10/22/70", "C:\\BBS\\MAIN", "C:\\BBS\\GEN", "Sam Sysop", "annie",
        "00:05", "Y", "N", "Y", "14", "0", "11/02/26", "10:15", "09:30", "32767", "0", "100", "200", "a comment",
        "0", "5"};
    return lines;
}

std::vector<std::string> DoorSys31() {
    std::vector<std::string> lines = First(DoorSys52(), 31);
    lines[0] = "COM0:";
    lines[4] = "N";
    lines[19] = "NG";
    return lines;
}

std::vector<std::string> With(std::vector<std::string> lines, size_t line, const std::string& text) {
    lines.at(line - 1) = text;
    return lines;
}

const std::vector<std::string> kDoor32Telnet{"2", "7", "38400", "Board 1.0", "5", "Ann Example", "annie", "50",
                                             "45", "1", "3"};
const std::vector<std::string> kDorInfo{"The Test Board", "Sam", "Sysop", "COM1", "2400 BAUD,N,8,1", "0", "Ann",
                                        "Example", "Springfield", "1", "30", "42", "-1"};

class NodefileImport : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "the tool is not built: " << kTool;
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-import-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    struct Imported {
        std::string output;  // standard output and error
        bool ok = false;
        std::map<std::string, std::string> fields;  // as nodefile show gives them
    };

    // Node 1 unless the options name one.
    Imported Import(const std::string& name, const std::string& contents, std::string options = "") {
        std::filesystem::path node = dir_ / "node";
        std::filesystem::remove_all(node);
        std::filesystem::create_directories(node);
        std::ofstream(dir_ / name, std::ios::binary) << contents;
        if (options.find("--node") == std::string::npos) options += " --node 1";
        std::string digit = options.substr(options.find("--node ") + 7, 1);
        Imported imported;
        imported.output = Shell(kTool + " import " + Quote((dir_ / name).string()) + " --dir " + Quote(node.string()) +
                                " " + options + " 2>&1; echo status=$?");
        imported.ok = imported.output.ends_with("status=0\n");
        for (const std::string& line : Lines(Shell(kTool + " show --node " + digit + " --dir " + Quote(node.string())))) {
            size_t equals = line.find('=');
            if (line.starts_with("  ") && equals != std::string::npos)
                imported.fields[line.substr(2, equals - 2)] = line.substr(equals + 1);
        }
        return imported;
    }
    bool NothingWritten() const { return std::filesystem::is_empty(dir_ / "node"); }

    std::filesystem::path dir_;
};

struct Expected {
    const char* name;
    std::string contents;
    std::string options;
    std::map<std::string, std::string> fields;
    std::string output;  // before the status line
};

TEST_F(NodefileImport, EachFormatsFieldsLandInTheNodeFiles) {
    const Expected cases[] = {
        {"door32.sys", CrLf(kDoor32Telnet), "",
         {{"UserName", "\"Ann Example\""}, {"SecurityLevel", "50"}, {"MinutesLeft", "45"}, {"AnsiGraphics", "1"},
          {"LocalLogin", "0"}, {"ComPort", "1"}, {"BaudRate", "38400"}, {"NodeNumber", "1"}, {"CommType", "0"},
          {"PipeColour1", "\"\\e[0;37m\""}},
         "PC_COM1=telnet:fd:7,utf8=auto\n"},
        // Local, no alias, plain ASCII, LF line ends, upper-case name.
        {"DOOR32.SYS", "0\n0\n0\nBoard\n1\nAnn Example\n\n10\n-5\n0\n1\n", "",
         {{"UserName", "\"Ann Example\""}, {"MinutesLeft", "-5"}, {"AnsiGraphics", "0"}, {"LocalLogin", "1"}},
         ""},
        {"door32.sys", CrLf(With(kDoor32Telnet, 1, "4")), "", {{"LocalLogin", "0"}}, "PC_COM1=tcp:fd:7,utf8=auto\n"},
        {"DOOR.SYS", CrLf(DoorSys52()), "",
         {{"UserName", "\"Ann Example\""}, {"Location", "\"Springfield, Il.\""}, {"PhoneNumber", "\"555 0100\""},
          {"SecurityLevel", "110"}, {"TimesCalled", "1456"}, {"LastDate", "\"03/14/88\""}, {"MinutesLeft", "126"},
          {"AnsiGraphics", "1"}, {"PageLength", "23"}, {"Uploads", "12"}, {"Downloads", "34"},
          {"BirthDate", "\"10/22/70\""}, {"SysopName", "\"Sam Sysop\""}, {"ComPort", "2"}, {"LocalLogin", "0"},
          {"BaudRate", "19200"}, {"LockRate", "38400"}, {"NodeNumber", "1"}},
         ""},
        {"door.sys", CrLf(DoorSys31()), "",
         {{"UserName", "\"Ann Example\""}, {"LocalLogin", "1"}, {"LockRate", "0"}, {"AnsiGraphics", "0"},
          {"SysopName", "\"\""}},
         ""},
        {"DOOR.SYS", CrLf(With(DoorSys31(), 5, "Y")), "", {{"LockRate", "19200"}}, ""},
        {"DORINFO1.DEF", CrLf(kDorInfo), "",
         {{"BoardName", "\"The Test Board\""}, {"SysopName", "\"Sam Sysop\""}, {"UserName", "\"Ann Example\""},
          {"Location", "\"Springfield\""}, {"ComPort", "1"}, {"LocalLogin", "0"}, {"BaudRate", "2400"},
          {"AnsiGraphics", "1"}, {"SecurityLevel", "30"}, {"MinutesLeft", "42"}, {"NodeNumber", "1"}},
         ""},
        {"DORINFO1.DEF", CrLf(kDorInfo), "--dorinfo-ansi 2", {{"AnsiGraphics", "0"}}, ""},
        {"dorinfo3.def", CrLf(With(kDorInfo, 10, "2")), "--dorinfo-ansi 2", {{"AnsiGraphics", "1"}}, ""},
        {"dorinfo1.def", CrLf(With(With(kDorInfo, 10, "0"), 4, "COM0")), "", {{"AnsiGraphics", "0"}, {"LocalLogin", "1"}}, ""},
        // Spaces around a number are the board's, not the number's.
        {"DORINFO1.DEF", CrLf(With(kDorInfo, 11, " 30 ")), "", {{"SecurityLevel", "30"}}, ""},
        // Known by content when the name says nothing.
        {"drop.txt", CrLf(kDorInfo), "", {{"BoardName", "\"The Test Board\""}}, ""},
        {"drop.txt", CrLf(DoorSys31()), "", {{"PageLength", "23"}}, ""},
        {"drop.txt", CrLf(kDoor32Telnet), "", {{"NodeNumber", "1"}}, "PC_COM1=telnet:fd:7,utf8=auto\n"},
    };
    for (const Expected& test : cases) {
        Imported imported = Import(test.name, test.contents, test.options);
        ASSERT_TRUE(imported.ok) << test.name << ": " << imported.output;
        EXPECT_EQ(imported.output, test.output + "status=0\n") << test.name;
        for (const auto& [field, value] : test.fields)
            EXPECT_EQ(imported.fields[field], value) << test.name << " " << test.options << ": " << field;
    }
}

// The node the sysop names wins; without one, the file's own node line, or
// DORINFOn.DEF's n. The record's byte holds a node up to 255 and says 0 past it.
TEST_F(NodefileImport, TheNodeNumberIsTheSysopsOrTheFiles) {
    const Expected cases[] = {
        {"DORINFO1.DEF", CrLf(kDorInfo), "--node 1", {{"NodeNumber", "1"}}, ""},
        {"DORINFO1.DEF", CrLf(kDorInfo), "--node 0", {{"NodeNumber", "0"}}, ""},
        {"dorinfo3.def", CrLf(kDorInfo), "--node 0", {{"NodeNumber", "0"}}, ""},
        {"door32.sys", CrLf(kDoor32Telnet), "--node 2", {{"NodeNumber", "2"}}, ""},
        {"DOOR.SYS", CrLf(DoorSys52()), "--node 7", {{"NodeNumber", "7"}}, ""},
    };
    for (const Expected& test : cases) {
        Imported imported = Import(test.name, test.contents, test.options);
        ASSERT_TRUE(imported.ok) << test.name << ": " << imported.output;
        for (const auto& [field, value] : test.fields)
            EXPECT_EQ(imported.fields[field], value) << test.name << " " << test.options << ": " << field;
    }
    std::filesystem::path node = dir_ / "node";
    for (auto [name, contents, expected] :
         {std::tuple{"dorinfo3.def", CrLf(kDorInfo), "NodeNumber=3"},
          std::tuple{"DORINFO123.DEF", CrLf(kDorInfo), "NodeNumber=123"},
          std::tuple{"DORINFO300.DEF", CrLf(kDorInfo), "NodeNumber=0"},
          std::tuple{"DORINFO1234.DEF", CrLf(kDorInfo), "NodeNumber=0"},
          std::tuple{"door32.sys", CrLf(kDoor32Telnet), "NodeNumber=3"},
          std::tuple{"door32.sys", CrLf(With(kDoor32Telnet, 11, "255")), "NodeNumber=255"},
          std::tuple{"door32.sys", CrLf(With(kDoor32Telnet, 11, "256")), "NodeNumber=0"},
          std::tuple{"DOOR.SYS", CrLf(DoorSys52()), "NodeNumber=4"},
          std::tuple{"DOOR.SYS", CrLf(With(DoorSys52(), 4, "999")), "NodeNumber=0"}}) {
        std::filesystem::remove_all(node);
        std::filesystem::create_directories(node);
        std::ofstream(dir_ / name, std::ios::binary) << contents;
        std::string dir = " --dir " + Quote(node.string());
        Shell(kTool + " import " + Quote((dir_ / name).string()) + dir);
        std::string show = Shell(kTool + " show" + dir);
        EXPECT_NE(show.find(expected), std::string::npos) << name << " without --node\n" << show;
    }
}

// The real name unless the sysop asks for the alias; the other where one is empty.
TEST_F(NodefileImport, TheAliasOnlyWhenTheSysopAsks) {
    const Expected cases[] = {
        {"door32.sys", CrLf(kDoor32Telnet), "--alias", {{"UserName", "\"annie\""}}, ""},
        {"DOOR.SYS", CrLf(DoorSys52()), "--alias", {{"UserName", "\"annie\""}}, ""},
        {"DOOR.SYS", CrLf(With(DoorSys52(), 36, "")), "--alias", {{"UserName", "\"Ann Example\""}}, ""},
        {"door.sys", CrLf(DoorSys31()), "--alias", {{"UserName", "\"Ann Example\""}}, ""},
        {"door32.sys", CrLf(With(kDoor32Telnet, 6, "")), "", {{"UserName", "\"annie\""}}, ""},
        {"DORINFO1.DEF", CrLf(kDorInfo), "--alias", {{"UserName", "\"Ann Example\""}}, ""},
    };
    for (const Expected& test : cases) {
        Imported imported = Import(test.name, test.contents, test.options);
        ASSERT_TRUE(imported.ok) << test.name << ": " << imported.output;
        for (const auto& [field, value] : test.fields)
            EXPECT_EQ(imported.fields[field], value) << test.name << " " << test.options << ": " << field;
    }
}

TEST_F(NodefileImport, TheCallersPasswordIsNeverCopied) {
    ASSERT_TRUE(Import("DOOR.SYS", CrLf(DoorSys52())).ok);
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "node"))
        EXPECT_EQ(FileBytes(entry.path()).find("SECRETPW"), std::string::npos) << entry.path();
}

TEST_F(NodefileImport, AShortOrMalformedFileNamesItsLineAndWritesNothing) {
    const Expected cases[] = {
        {"door32.sys", "2\r\n7\r\n38400\r\n", "", {}, "DOOR32.SYS line 4 is missing: the file has 3 lines, 11 are needed"},
        {"door32.sys", CrLf(With(kDoor32Telnet, 8, "high")), "", {}, "DOOR32.SYS line 8 \"high\" is not a security level"},
        {"door32.sys", CrLf(With(kDoor32Telnet, 9, "99999")), "", {}, "DOOR32.SYS line 9 \"99999\" is not a number of minutes"},
        {"door32.sys", CrLf(With(kDoor32Telnet, 10, "7")), "", {}, "DOOR32.SYS line 10 \"7\" is not an emulation"},
        {"door32.sys", CrLf(With(kDoor32Telnet, 1, "x")), "", {}, "DOOR32.SYS line 1 \"x\" is not a comm type"},
        {"DOOR.SYS", CrLf(First(DoorSys52(), 20)), "", {},
         "DOOR.SYS line 21 is missing: the file has 20 lines, 31 are needed"},
        {"DOOR.SYS", CrLf(With(DoorSys52(), 1, "COM9:")), "", {}, "DOOR.SYS line 1 \"COM9:\" is not a COM port"},
        {"DOOR.SYS", CrLf(With(DoorSys52(), 20, "XX")), "", {}, "DOOR.SYS line 20 \"XX\" is not GR, NG, 7E or RIP"},
        {"DOOR.SYS", CrLf(With(DoorSys52(), 15, "-1")), "", {}, "DOOR.SYS line 15 \"-1\" is not a security level"},
        {"DORINFO1.DEF", CrLf(First(kDorInfo, 11)), "", {},
         "DORINFO1.DEF line 12 is missing"},
        {"DORINFO1.DEF", CrLf(With(kDorInfo, 5, "fast")), "", {}, "DORINFO1.DEF line 5 \"fast\" does not start with a baud rate"},
        {"DORINFO1.DEF", CrLf(With(kDorInfo, 10, "3")), "", {}, "DORINFO1.DEF line 10 \"3\" is not a graphics mode"},
        // A line's own bytes never reach the sysop's terminal raw.
        {"DORINFO1.DEF", CrLf(With(kDorInfo, 11, "3\r0\x1b[2J")), "", {},
         "DORINFO1.DEF line 11 \"3\\x0D0\\x1B[2J\" is not a security level"},
        {"drop.txt", "hello\r\n", "", {}, "is not a DOOR32.SYS, DOOR.SYS or DORINFO1.DEF"},
        // A NUL or any other control byte inside a number is no number, never the digits before it.
        {"door32.sys", CrLf(With(kDoor32Telnet, 8, "5\0"s "0")), "", {},
         "DOOR32.SYS line 8 \"5\\x000\" is not a security level"},
        {"door32.sys", CrLf(With(kDoor32Telnet, 2, "7\0"s)), "", {}, "DOOR32.SYS line 2 \"7\\x00\" is not a comm handle"},
        {"DOOR.SYS", CrLf(With(DoorSys52(), 19, "126\t")), "", {},
         "DOOR.SYS line 19 \"126\\x09\" is not a number of minutes"},
        {"DOOR.SYS", CrLf(With(DoorSys52(), 4, "\x01" "4")), "", {}, "DOOR.SYS line 4 \"\\x014\" is not a node number"},
        {"door32.sys", CrLf(With(kDoor32Telnet, 11, "1000")), "", {},
         "DOOR32.SYS line 11 \"1000\" is not a node number (0 to 999)"},
        {"DORINFO1.DEF", CrLf(With(kDorInfo, 5, "2400\0"s " BAUD")), "", {},
         "DORINFO1.DEF line 5 \"2400\\x00 BAUD\" does not start with a baud rate"},
        {"DORINFO1.DEF", CrLf(With(kDorInfo, 12, "4\x1b" "2")), "", {},
         "DORINFO1.DEF line 12 \"4\\x1B2\" is not a number of minutes"},
    };
    for (const Expected& test : cases) {
        Imported imported = Import(test.name, test.contents, test.options);
        EXPECT_FALSE(imported.ok) << test.name;
        std::vector<std::string> lines = Lines(imported.output);
        ASSERT_EQ(lines.size(), 2u) << "one line, then the status: " << imported.output;
        EXPECT_NE(lines[0].find(test.output), std::string::npos) << lines[0];
        EXPECT_TRUE(NothingWritten()) << test.name << ": " << test.output;
    }
}

}  // namespace
