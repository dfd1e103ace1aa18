// Faults found while the PC powers on (a line, the monitor's socket, the trace
// or the recording), as the built door prints them on the sysop's terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/Shell.h"

namespace {

const std::string kDoor = VARNOLL_BINARY_DIR "/varnoll";

// A value with an ESC, a bell or a line end in it is quoted with its control
// bytes escaped: the fault stays one line and plays no tricks on the terminal,
// and the door stops with status 125.
TEST(PowerOnFault, AQuotedValuesControlBytesAreShownEscaped) {
    if (!std::filesystem::exists(kDoor)) GTEST_SKIP() << "the door is not built at " << kDoor;
    struct Case {
        std::vector<std::string> settings;
        std::string line;
    };
    const Case cases[] = {
        {{"PC_COM1=stdio,utf8\x1b[2J"},
         "pc: PC_COM1: unknown option 'utf8\\x1B[2J' (baud=N, utf8, utf8=auto, pace, dtr=ignore)"},
        {{"PC_COM2=telnet:listen:127.0.0.1:\n23"}, "pc: PC_COM2: not a port from 0 to 65535: '\\x0A23'"},
        {{"PC_MONITOR=/no/such/\x1b]0;owned\x07/door.sock"},
         "pc: PC_MONITOR: /no/such/\\x1B]0;owned\\x07/door.sock: No such file or directory"},
        {{"PC_TRACE=/no/such/\x1b[31m/trace.txt"},
         "pc: PC_TRACE: /no/such/\\x1B[31m/trace.txt: No such file or directory"},
        {{"PC_COM1=stdio", "PC_RECORD=/no/such/\r\x1b[K/call.cast"},
         "pc: PC_RECORD: cannot create /no/such/\\x0D\\x1B[K/call.cast: No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string command = "cd /tmp && env PC_CONSOLE=none";
        for (const std::string& setting : c.settings) command += " " + Quote(setting);
        command += " " + Quote(kDoor) + " </dev/null 2>&1 >/dev/null; echo \"status $?\"";
        EXPECT_EQ(Shell(command), c.line + "\nstatus 125\n") << c.settings.back();
    }
}

}  // namespace
