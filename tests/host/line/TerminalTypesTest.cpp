#include "host/line/TerminalTypes.h"

#include <gtest/gtest.h>

namespace host::line {
namespace {

TEST(TerminalTypes, ANameTellsTheCharacterSetOnlyWhenItIsSure) {
    struct Case {
        const char* type;
        std::optional<Charset> charset;
    };
    const Case cases[] = {
        {"xterm-256color", Charset::Utf8}, {"tmux-256color", Charset::Utf8}, {"XTERM-KITTY", Charset::Utf8},
        {"alacritty", Charset::Utf8},      {"xterm-direct", Charset::Utf8},  {"SyncTERM", Charset::Cp437},
        {"ANSI-BBS", Charset::Cp437},      {"ansi", Charset::Cp437},         {"NetRunner", Charset::Cp437},
        {"xterm", std::nullopt},           {"linux", std::nullopt},          {"vt100", std::nullopt},
        {"screen", std::nullopt},          {"", std::nullopt},               {"ansi-mono", std::nullopt},
    };
    for (const Case& test : cases) EXPECT_EQ(CharsetOfTerminal(test.type), test.charset) << test.type;
}

TEST(TerminalTypes, ALocaleNamesUtf8InEitherSpelling) {
    EXPECT_TRUE(NamesUtf8("en_US.UTF-8"));
    EXPECT_TRUE(NamesUtf8("C.utf8"));
    EXPECT_FALSE(NamesUtf8("C"));
    EXPECT_FALSE(NamesUtf8("de_DE.ISO-8859-1"));
}

}  // namespace
}  // namespace host::line
