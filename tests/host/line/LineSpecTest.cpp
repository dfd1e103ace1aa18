#include "host/line/LineSpec.h"

#include <gtest/gtest.h>

namespace {

using namespace pc::line;

TEST(LineSpec, ValidValues) {
    struct Case {
        std::string text;
        LineKind kind;
        std::string host;
        uint16_t port;
        int descriptor;
        std::string path;
        uint32_t baud;
        bool utf8, pace, dtrIgnore;
    };
    const Case cases[] = {
        {"none", LineKind::None, "127.0.0.1", 0, -1, "", 38400, false, false, false},
        {"telnet:listen:2323", LineKind::TelnetListen, "127.0.0.1", 2323, -1, "", 38400, false, false, false},
        {"telnet:listen:0.0.0.0:23,utf8", LineKind::TelnetListen, "0.0.0.0", 23, -1, "", 38400, true, false, false},
        {"tcp:listen:[::1]:5000,pace,baud=2400", LineKind::TcpListen, "::1", 5000, -1, "", 2400, false, true, false},
        {"telnet:fd:5", LineKind::TelnetFd, "127.0.0.1", 0, 5, "", 38400, false, false, false},
        {"tcp:fd:12,dtr=ignore,baud=115200", LineKind::TcpFd, "127.0.0.1", 0, 12, "", 115200, false, false, true},
        {"stdio,utf8", LineKind::Stdio, "127.0.0.1", 0, -1, "", 38400, true, false, false},
        {"pty:/tmp/node1", LineKind::Pty, "127.0.0.1", 0, -1, "/tmp/node1", 38400, false, false, false},
        {"serial:/dev/ttyS0,baud=19200", LineKind::Serial, "127.0.0.1", 0, -1, "/dev/ttyS0", 19200, false, false, false},
    };
    for (const Case& c : cases) {
        LineSpecResult result = ParseLineSpec(c.text);
        ASSERT_TRUE(result.ok) << c.text << ": " << result.error;
        EXPECT_EQ(result.spec.kind, c.kind) << c.text;
        EXPECT_EQ(result.spec.host, c.host) << c.text;
        EXPECT_EQ(result.spec.port, c.port) << c.text;
        EXPECT_EQ(result.spec.descriptor, c.descriptor) << c.text;
        EXPECT_EQ(result.spec.path, c.path) << c.text;
        EXPECT_EQ(result.spec.baud, c.baud) << c.text;
        EXPECT_EQ(result.spec.utf8, c.utf8) << c.text;
        EXPECT_EQ(result.spec.pace, c.pace) << c.text;
        EXPECT_EQ(result.spec.dtrIgnore, c.dtrIgnore) << c.text;
    }
}

TEST(LineSpec, FaultsSayWhatIsWrong) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"modem", "'modem' is not one of none, telnet:listen:[HOST:]PORT, tcp:listen:[HOST:]PORT, telnet:fd:N, "
                  "tcp:fd:N, stdio, pty:PATH, serial:DEVICE"},
        {"telnet:listen:", "not a port from 1 to 65535: ''"},
        {"telnet:listen:0", "not a port from 1 to 65535: '0'"},
        {"tcp:listen:host:65536", "not a port from 1 to 65535: '65536'"},
        {"tcp:listen::23", "empty host in ':23'"},
        {"telnet:fd:x", "not a descriptor number: 'x'"},
        {"pty:", "no path after 'pty:'"},
        {"none,utf8", "none takes no options"},
        {"stdio,fast", "unknown option 'fast' (baud=N, utf8, pace, dtr=ignore)"},
        {"stdio,baud=49", "baud must be from 50 to 115200: '49'"},
        {"stdio,baud=115201", "baud must be from 50 to 115200: '115201'"},
        {"serial:/dev/ttyS0,pace", "pace does not apply to a serial device"},
    };
    for (const Case& c : cases) {
        LineSpecResult result = ParseLineSpec(c.text);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.error, c.error) << c.text;
    }
}

}  // namespace
