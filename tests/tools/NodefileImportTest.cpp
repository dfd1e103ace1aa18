// nodefile import: other boards' drop files into the node files, read back
// with nodefile show, and a door run from an imported DOOR32.SYS.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/ApplicationLog.h"
#include "fixtures/DemoCopy.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

namespace {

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

    Imported Import(const std::string& name, const std::string& contents, const std::string& options = "") {
        std::filesystem::path node = dir_ / "node";
        std::filesystem::remove_all(node);
        std::filesystem::create_directories(node);
        std::ofstream(dir_ / name, std::ios::binary) << contents;
        Imported imported;
        imported.output = Shell(kTool + " import " + Quote((dir_ / name).string()) + " --node 1 --dir " +
                                Quote(node.string()) + " " + options + " 2>&1; echo status=$?");
        imported.ok = imported.output.ends_with("status=0\n");
        for (const std::string& line : Lines(Shell(kTool + " show --node 1 --dir " + Quote(node.string())))) {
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
         {{"UserName", "\"annie\""}, {"SecurityLevel", "50"}, {"MinutesLeft", "45"}, {"AnsiGraphics", "1"},
          {"LocalLogin", "0"}, {"ComPort", "1"}, {"BaudRate", "38400"}, {"NodeNumber", "3"}, {"CommType", "0"},
          {"PipeColour1", "\"\\e[0;37m\""}},
         "PC_COM1=telnet:fd:7\n"},
        // Local, no alias, plain ASCII, LF line ends, upper-case name.
        {"DOOR32.SYS", "0\n0\n0\nBoard\n1\nAnn Example\n\n10\n-5\n0\n1\n", "",
         {{"UserName", "\"Ann Example\""}, {"MinutesLeft", "-5"}, {"AnsiGraphics", "0"}, {"LocalLogin", "1"}},
         ""},
        {"door32.sys", CrLf(With(kDoor32Telnet, 1, "4")), "", {{"LocalLogin", "0"}}, "PC_COM1=tcp:fd:7\n"},
        {"DOOR.SYS", CrLf(DoorSys52()), "",
         {{"UserName", "\"annie\""}, {"Location", "\"Springfield, Il.\""}, {"PhoneNumber", "\"555 0100\""},
          {"SecurityLevel", "110"}, {"TimesCalled", "1456"}, {"LastDate", "\"03/14/88\""}, {"MinutesLeft", "126"},
          {"AnsiGraphics", "1"}, {"PageLength", "23"}, {"Uploads", "12"}, {"Downloads", "34"},
          {"BirthDate", "\"10/22/70\""}, {"SysopName", "\"Sam Sysop\""}, {"ComPort", "2"}, {"LocalLogin", "0"},
          {"BaudRate", "19200"}, {"LockRate", "38400"}, {"NodeNumber", "4"}},
         ""},
        {"door.sys", CrLf(DoorSys31()), "",
         {{"UserName", "\"Ann Example\""}, {"LocalLogin", "1"}, {"LockRate", "0"}, {"AnsiGraphics", "0"},
          {"SysopName", "\"\""}},
         ""},
        {"DOOR.SYS", CrLf(With(DoorSys31(), 5, "Y")), "", {{"LockRate", "19200"}}, ""},
        {"DORINFO1.DEF", CrLf(kDorInfo), "",
         {{"BoardName", "\"The Test Board\""}, {"SysopName", "\"Sam Sysop\""}, {"UserName", "\"Ann Example\""},
          {"Location", "\"Springfield\""}, {"ComPort", "1"}, {"LocalLogin", "0"}, {"BaudRate", "2400"},
          {"AnsiGraphics", "1"}, {"SecurityLevel", "30"}, {"MinutesLeft", "42"}},
         ""},
        {"DORINFO1.DEF", CrLf(kDorInfo), "--dorinfo-ansi 2", {{"AnsiGraphics", "0"}}, ""},
        {"dorinfo3.def", CrLf(With(kDorInfo, 10, "2")), "--dorinfo-ansi 2", {{"AnsiGraphics", "1"}}, ""},
        {"dorinfo1.def", CrLf(With(With(kDorInfo, 10, "0"), 4, "COM0")), "", {{"AnsiGraphics", "0"}, {"LocalLogin", "1"}}, ""},
        // Known by content when the name says nothing.
        {"drop.txt", CrLf(kDorInfo), "", {{"BoardName", "\"The Test Board\""}}, ""},
        {"drop.txt", CrLf(DoorSys31()), "", {{"PageLength", "23"}}, ""},
        {"drop.txt", CrLf(kDoor32Telnet), "", {{"NodeNumber", "3"}}, "PC_COM1=telnet:fd:7\n"},
    };
    for (const Expected& test : cases) {
        Imported imported = Import(test.name, test.contents, test.options);
        ASSERT_TRUE(imported.ok) << test.name << ": " << imported.output;
        EXPECT_EQ(imported.output, test.output + "status=0\n") << test.name;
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

// A board on Linux hands the caller's socket over as DOOR32.SYS line 2 says,
// and runs the one command line the README gives for it.
TEST_F(NodefileImport, TheDoorRunsFromAnImportedDoor32SysWithTheHandedOverSocket) {
    const std::string door = VARNOLL_BINARY_DIR "/varnoll";
    if (!std::filesystem::exists(door)) GTEST_SKIP() << "the door is not built";
    std::filesystem::path folder = dir_ / "DEMO";
    CopyDemoDoor(folder);
    constexpr int kHandle = 7;
    std::ofstream(folder / "door32.sys", std::ios::binary) << CrLf(With(kDoor32Telnet, 2, std::to_string(kHandle)));

    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    TelnetCaller caller;
    ASSERT_TRUE(caller.Connect(ntohs(address.sin_port)));
    int call = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    ASSERT_GE(call, 0);

    pid_t board = fork();
    if (board == 0) {
        // dup2 onto itself leaves the flags as they were: clear close-on-exec
        // on the handle the door is told about either way.
        if (call != kHandle) dup2(call, kHandle);
        fcntl(kHandle, F_SETFD, 0);
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("PC_CONSOLE", "none", 1);
        std::string command = "line=$(" + kTool + " import door32.sys --node 1 --dir .) && exec env $line " + door + " -N1";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(call);
    ASSERT_TRUE(caller.WaitFor("Handle: ")) << caller.Screen();
    for (const std::string& answer : kFormAnswers) caller.Type(answer + "\r");
    EXPECT_TRUE(caller.WaitForHangUp());
    int status = 0;
    waitpid(board, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Lines(FileBytes(folder / "APPLY.LOG")).size(), app::kLogSpacerLines + app::kLogEntryLines);
    std::string show = Shell(kTool + " show --node 1 --dir " + Quote(folder.string()));
    EXPECT_NE(show.find("UserName=\"annie\""), std::string::npos) << show;
    EXPECT_TRUE(show.find("MinutesLeft=45") != std::string::npos || show.find("MinutesLeft=44") != std::string::npos)
        << "written back with the live minutes\n" << show;
}

}  // namespace
