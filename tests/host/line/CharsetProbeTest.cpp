#include "host/line/CharsetProbe.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/line/Splits.h"

namespace {

using namespace host::line;

constexpr uint64_t kStartUs = 5'000'000;

std::string Text(const ReceivedBytes& bytes) {
    std::string text;
    for (ReceivedByte byte : bytes) text.push_back(char(byte.byte));
    return text;
}

TEST(CharsetProbe, SendsAWideCharacterAndAPositionRequestFromColumnOne) {
    CharsetProbe probe;
    EXPECT_EQ(probe.Start(kStartUs), "\r\xC3\xA9\x1B[6n");
    EXPECT_EQ(probe.DeadlineUs(), kStartUs + kProbePatienceUs);
    EXPECT_EQ(CharsetProbe::Erase(), "\r\x1B[K");
}

// What three terminals answer, with keys typed around the answer; every
// answer split at every byte.
TEST(CharsetProbe, AnswersDecideAndNeverReachTheDoor) {
    struct Case {
        const char* name;
        std::string answer;
        std::optional<Charset> found;
        std::string kept;
    };
    const Case cases[] = {
        {"UTF-8 terminal", "\x1B[1;2R", Charset::Utf8, ""},
        {"CP437 terminal", "\x1B[1;3R", Charset::Cp437, ""},
        {"answer on another row", "\x1B[24;2R", Charset::Utf8, ""},
        {"keys before and after", "ab\x1B[1;2Rcd", Charset::Utf8, "abcd"},
        {"an arrow key before the answer", "\x1B[A\x1B[1;3R", Charset::Cp437, "\x1B[A"},
        {"an ESC typed before the answer", "\x1B\x1B[1;2R", Charset::Utf8, "\x1B"},
        {"not an answer", "\x1B[1;R", std::nullopt, "\x1B[1;R"},
    };
    for (const Case& c : cases) {
        std::optional<CharsetProbe> probe;
        ReceivedBytes kept;
        std::string way;
        auto check = [&] {
            if (!probe) return;
            EXPECT_EQ(probe->Found(), c.found) << c.name << " (" << way << ")";
            EXPECT_EQ(Text(kept), c.kept) << c.name << " (" << way << ")";
        };
        ForEverySplit(
            c.answer,
            [&](const std::string& name) {
                check();
                probe.emplace();
                probe->Start(kStartUs);
                kept.clear();
                way = name;
            },
            [&](std::string_view piece) {
                ReceivedBytes bytes;
                AppendUnmarked(bytes, piece);
                probe->Receive(bytes, kept);
            });
        check();
    }
}

TEST(CharsetProbe, SilenceMeansCp437AndAHalfAnswerIsGivenBack) {
    CharsetProbe probe;
    probe.Start(kStartUs);
    ReceivedBytes bytes, kept;
    AppendUnmarked(bytes, "x\x1B[1");
    probe.Receive(bytes, kept);
    probe.AdvanceTo(kStartUs + kProbePatienceUs - 1, kept);
    EXPECT_FALSE(probe.Found());
    EXPECT_EQ(Text(kept), "x");
    probe.AdvanceTo(kStartUs + kProbePatienceUs, kept);
    EXPECT_EQ(probe.Found(), Charset::Cp437);
    EXPECT_EQ(Text(kept), "x\x1B[1");
    EXPECT_EQ(probe.DeadlineUs(), UINT64_MAX);
}

}  // namespace
