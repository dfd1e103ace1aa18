#include "launcher/DoorLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using launcher::Setting;

tools::ImportedCall RemoteOn(int port, bool local = false) {
    tools::ImportedCall call;
    call.info.Set(door::doorinfo::kLocalLogin, uint8_t(local));
    call.info.Set(door::doorinfo::kComPort, uint8_t(port));
    return call;
}

tools::ImportedCall Socket() {
    tools::ImportedCall call = RemoteOn(1);
    call.line = "telnet:fd:5,utf8=auto";
    call.handle = 5;
    return call;
}

TEST(DoorLine, EachCallGetsTheLineItsFileDescribes) {
    struct Case {
        const char* what;
        tools::ImportedCall call;
        int mappedPort;  // the port the sysop attached a line to; 0 none
        bool consoleChosen;
        std::vector<Setting> settings;
    };
    const Case cases[] = {
        {"local", RemoteOn(0, true), 0, false, {}},
        {"local with a mapped port", RemoteOn(1, true), 1, false, {}},
        {"socket", Socket(), 0, false, {{"PC_COM1", "telnet:fd:5,utf8=auto"}, {"PC_CONSOLE", "none"}}},
        {"socket over the sysop's COM1", Socket(), 1, false,
         {{"PC_COM1", "telnet:fd:5,utf8=auto"}, {"PC_CONSOLE", "none"}}},
        {"socket, console chosen", Socket(), 0, true, {{"PC_COM1", "telnet:fd:5,utf8=auto"}}},
        {"COM1", RemoteOn(1), 0, false, {{"PC_COM1", "stdio,utf8=auto"}}},
        {"COM2, COM1 mapped", RemoteOn(2), 1, false, {{"PC_COM2", "stdio,utf8=auto"}}},
        {"COM2 mapped", RemoteOn(2), 2, false, {}},
    };
    for (const Case& test : cases) {
        int mappedPort = test.mappedPort;
        launcher::DoorLine line =
            launcher::ChooseLine(test.call, {[mappedPort](int port) { return port == mappedPort; }, test.consoleChosen});
        EXPECT_EQ(line.settings, test.settings) << test.what;
        EXPECT_EQ(line.inheritedSocket, test.call.handle) << test.what;
    }
}

}  // namespace
