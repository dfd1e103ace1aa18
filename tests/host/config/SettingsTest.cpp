#include "host/config/Settings.h"

#include <gtest/gtest.h>

#include "pc/config/Settings.h"
#include "pc/config/SettingsReader.h"

namespace {

struct Loaded {
    pc::Settings machine;
    host::Settings host;
    std::string error;
};

// Both layers read together, as the program's entry reads them.
Loaded LoadBoth(const pc::SettingsSources& sources) {
    Loaded loaded;
    pc::TableLayer<pc::Settings> machine = pc::MachineLayer(loaded.machine);
    pc::TableLayer<host::Settings> own = host::HostLayer(loaded.host);
    pc::SettingsLayer* const layers[] = {&machine, &own};
    loaded.error = pc::ReadSettings(sources, layers);
    return loaded;
}

pc::SettingsSources WithIni(const std::string& text) {
    pc::SettingsSources sources;
    sources.readFile = [text](const std::string&) { return pc::IniRead{pc::IniRead::Status::Read, text, ""}; };
    return sources;
}

// Each key goes to the layer that owns it, from pc.ini and the environment
// alike, the environment winning; a key neither owns is a slip in pc.ini and
// some other program's variable in the environment.
TEST(HostSettings, EachKeyReachesTheLayerThatOwnsIt) {
    pc::SettingsSources sources = WithIni("VIDEO = EGA\nPC_COM2 = telnet:listen:2323\nNODE = 4\n");
    sources.environment = {{"PC_NODE", "7"}, {"PC_UART2", "8250"}, {"PC_SOMETHING_ELSE", "x"}};
    Loaded loaded = LoadBoth(sources);
    ASSERT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.machine.video, pc::video::VideoAdapter::Ega);
    EXPECT_EQ(loaded.machine.uarts[1], pc::uart::UartKind::Uart8250);
    EXPECT_EQ(loaded.host.lines[1], "telnet:listen:2323");
    EXPECT_EQ(loaded.host.lines[0], "none");
    EXPECT_EQ(loaded.host.node, 7u);

    EXPECT_EQ(LoadBoth(WithIni("NODE = 4\nBOGUS = 1\n")).error, "pc.ini line 2: PC_BOGUS: unknown setting");
}

// A caller on standard input and output leaves no terminal for the sysop's screen.
TEST(HostSettings, StdioLineTurnsTheConsoleOff) {
    struct Case {
        std::string line;
        host::ConsoleKind console;
    };
    const Case cases[] = {
        {"stdio", host::ConsoleKind::None},
        {"stdio,utf8", host::ConsoleKind::None},
        {"telnet:listen:2323", host::ConsoleKind::Terminal},
    };
    for (const Case& c : cases) {
        pc::SettingsSources sources;
        sources.environment["PC_COM3"] = c.line;
        Loaded loaded = LoadBoth(sources);
        ASSERT_EQ(loaded.error, "");
        EXPECT_EQ(loaded.host.console, c.console) << c.line;
        EXPECT_EQ(loaded.host.lines[2], c.line);
    }
}

}  // namespace
