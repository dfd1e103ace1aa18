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

TEST(Settings, FaultWriteIsAWriteNumber) {
    const std::pair<std::string, unsigned> good[] = {{"0", 0}, {"3", 3}};
    for (const auto& [value, number] : good) {
        pc::SettingsSources sources;
        sources.environment["PC_FAULT_WRITE"] = value;
        pc::SettingsResult result = pc::LoadSettings(sources);
        ASSERT_TRUE(result.settings) << result.error;
        EXPECT_EQ(result.settings->faultWrite, number);
    }
    pc::SettingsSources bad;
    bad.environment["PC_FAULT_WRITE"] = "-1";
    pc::SettingsResult refused = pc::LoadSettings(bad);
    EXPECT_FALSE(refused.settings);
    EXPECT_NE(refused.error.find("PC_FAULT_WRITE"), std::string::npos) << refused.error;
}

}  // namespace
