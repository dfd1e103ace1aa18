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

TEST(CharsetProbe, SendsAWideCharacterAndAPositionRequestFromColumnOneAndErasesThemAtOnce) {
    CharsetProbe probe;
    EXPECT_EQ(probe.Start(kStartUs), "\r\xC3\xA9\x1B[6n\r\x1B[K");
    EXPECT_EQ(probe.DeadlineUs(), kStartUs + kProbePatienceUs);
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
                probe->Receive(bytes, kStartUs, kept);
            });
        check();
    }
}

TEST(CharsetProbe, SilenceMeansCp437AndAHalfAnswerIsGivenBack) {
    CharsetProbe probe;
    probe.Start(kStartUs);
    ReceivedBytes bytes, kept;
    AppendUnmarked(bytes, "x\x1B[1");
    probe.Receive(bytes, kStartUs, kept);
    probe.AdvanceTo(kStartUs + kProbePatienceUs - 1, kept);
    EXPECT_FALSE(probe.Found());
    EXPECT_EQ(Text(kept), "x");
    probe.AdvanceTo(kStartUs + kProbePatienceUs, kept);
    EXPECT_EQ(probe.Found(), Charset::Cp437);
    EXPECT_EQ(Text(kept), "x\x1B[1");
    EXPECT_TRUE(probe.Watching()) << "a late answer is still looked for";
    EXPECT_EQ(probe.DeadlineUs(), kStartUs + kProbePatienceUs + kLateAnswerUs);
    probe.AdvanceTo(kStartUs + kProbePatienceUs + kLateAnswerUs, kept);
    EXPECT_FALSE(probe.Watching());
    EXPECT_EQ(probe.DeadlineUs(), UINT64_MAX);
}

// After the patience: an answer is still no key, and still tells the set,
// unless the terminal type told it first; an ESC alone waits only a moment.
TEST(CharsetProbe, ALateAnswerIsTakenOutAndAHalfOneGoesOnAfterItsWait) {
    constexpr uint64_t kLate = kStartUs + kProbePatienceUs;
    struct Case {
        const char* name;
        std::optional<Charset> named;  // by the terminal type, before
        std::string keys;
        uint64_t thenUs;  // the time after the keys
        Charset found;
        std::string kept;
    };
    const Case cases[] = {
        {"a late UTF-8 answer", std::nullopt, "a\x1B[3;2Rb", kLate, Charset::Utf8, "ab"},
        {"a late answer after the type", Charset::Cp437, "\x1B[3;2R", kLate, Charset::Cp437, ""},
        {"an arrow key passes", std::nullopt, "\x1B[B", kLate, Charset::Cp437, "\x1B[B"},
        {"an ESC waits", std::nullopt, "\x1B", kLate + kHalfAnswerUs - 1, Charset::Cp437, ""},
        {"an ESC goes on", std::nullopt, "\x1B", kLate + kHalfAnswerUs, Charset::Cp437, "\x1B"},
        {"too late to be looked for", std::nullopt, "\x1B[1;2R", kLate + kLateAnswerUs, Charset::Cp437, "\x1B[1;2R"},
    };
    for (const Case& c : cases) {
        CharsetProbe probe;
        probe.Start(kStartUs);
        ReceivedBytes bytes, kept;
        if (c.named) probe.Decide(*c.named, kStartUs);
        probe.AdvanceTo(kLate, kept);
        AppendUnmarked(bytes, c.keys);
        if (c.thenUs >= kLate + kLateAnswerUs) probe.AdvanceTo(c.thenUs, kept);
        probe.Receive(bytes, kLate, kept);
        probe.AdvanceTo(c.thenUs, kept);
        EXPECT_EQ(probe.Found(), c.found) << c.name;
        EXPECT_EQ(Text(kept), c.kept) << c.name;
    }
}

}  // namespace
