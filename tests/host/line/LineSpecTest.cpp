#include "host/line/LineSpec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace host::line;

TEST(LineSpec, ValidValues) {
    struct Case {
        std::string text;
        LineSpec spec;
    };
    const Case cases[] = {
        {"none", {}},
        {"telnet:listen:2323", {.kind = LineKind::TelnetListen, .port = 2323}},
        {"telnet:listen:0.0.0.0:23,utf8",
         {.kind = LineKind::TelnetListen, .host = "0.0.0.0", .port = 23, .charset = CharsetChoice::Utf8}},
        {"telnet:listen:23,utf8=auto", {.kind = LineKind::TelnetListen, .port = 23, .charset = CharsetChoice::Auto}},
        {"telnet:listen:0", {.kind = LineKind::TelnetListen, .port = 0}},
        {"tcp:listen:127.0.0.1:0,utf8", {.kind = LineKind::TcpListen, .port = 0, .charset = CharsetChoice::Utf8}},
        {"telnet:listen:[::1]:0", {.kind = LineKind::TelnetListen, .host = "::1", .port = 0}},
        {"tcp:listen:[::1]:5000,pace,baud=2400",
         {.kind = LineKind::TcpListen, .host = "::1", .port = 5000, .baud = 2400, .pacing = Pacing::Paced}},
        {"telnet:fd:5", {.kind = LineKind::TelnetFd, .descriptor = 5}},
        {"tcp:fd:12,dtr=ignore,baud=115200",
         {.kind = LineKind::TcpFd, .descriptor = 12, .baud = 115200, .dtr = DtrRule::Ignored}},
        {"stdio,utf8", {.kind = LineKind::Stdio, .charset = CharsetChoice::Utf8}},
        {"pty:/tmp/node1", {.kind = LineKind::Pty, .path = "/tmp/node1"}},
        {"serial:/dev/ttyS0,baud=19200", {.kind = LineKind::Serial, .path = "/dev/ttyS0", .baud = 19200}},
    };
    for (const Case& c : cases) {
        LineSpecResult result = ParseLineSpec(c.text);
        ASSERT_TRUE(result.ok) << c.text << ": " << result.error;
        EXPECT_TRUE(result.spec == c.spec) << c.text;
    }
}

// The README's paragraph on line options names every option of the table, in its order.
TEST(LineSpec, TheReadmeListsEveryOption) {
    std::ifstream file(VARNOLL_SOURCE_DIR "/README.md");
    std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t at = readme.find("## Connecting callers");
    ASSERT_NE(at, std::string::npos);
    for (const LineOption& option : LineOptions()) {
        size_t found = readme.find(std::string("`") + option.form + "` (" + option.meaning + ")", at);
        EXPECT_NE(found, std::string::npos) << option.form << " as `" << option.form << "` (" << option.meaning << ")";
        if (found != std::string::npos) at = found;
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
        {"telnet:listen:", "not a port from 0 to 65535: ''"},
        {"telnet:listen:-1", "not a port from 0 to 65535: '-1'"},
        {"tcp:listen:host:65536", "not a port from 0 to 65535: '65536'"},
        {"tcp:listen::23", "empty host in ':23'"},
        {"telnet:fd:x", "not a descriptor number: 'x'"},
        {"pty:", "no path after 'pty:'"},
        {"none,utf8", "none takes no options"},
        {"stdio,fast", "unknown option 'fast' (baud=N, utf8, utf8=auto, pace, dtr=ignore)"},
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
