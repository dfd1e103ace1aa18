#include "pc/config/Settings.h"

#include <gtest/gtest.h>

namespace {

// A caller on standard input and output leaves no terminal for the sysop's screen.
TEST(Settings, StdioLineTurnsTheConsoleOff) {
    struct Case {
        std::string line;
        pc::ConsoleKind console;
    };
    const Case cases[] = {
        {"stdio", pc::ConsoleKind::None},
        {"stdio,utf8", pc::ConsoleKind::None},
        {"telnet:listen:2323", pc::ConsoleKind::Terminal},
    };
    for (const Case& c : cases) {
        pc::SettingsSources sources;
        sources.standardOutputIsTerminal = true;
        sources.environment["PC_COM3"] = c.line;
        pc::SettingsResult result = pc::LoadSettings(sources);
        ASSERT_TRUE(result.settings) << result.error;
        EXPECT_EQ(result.settings->console, c.console) << c.line;
        EXPECT_EQ(result.settings->lines[2], c.line);
    }
}

}  // namespace
