/*
 * Checks the exact text of a recording: a JSON header line, one JSON array line for each event,
 * and the file name built from a pattern. Whole strings are compared, so spacing, field order and
 * the closing newline are fixed too. The event and path tests draw their rows from parameter
 * tables, so a new case needs just one more row.
 */
#include "host/record/Asciicast.h"

#include <gtest/gtest.h>

#include "host/record/SessionRecorder.h"

namespace {

using host::record::AsciicastEvent;
using host::record::EventKind;

TEST(Asciicast, TheHeaderSaysTheScreenAndWhenTheCallBegan) {
    EXPECT_EQ(host::record::AsciicastHeader(80, 50, 1797927740),
              "{\"version\": 2, \"width\": 80, \"height\": 50, \"timestamp\": 1797927740}\n");
}

struct EventCase {
    uint64_t sinceStartUs;
    EventKind kind;
    std::string text;
    std::string line;
};

class AsciicastEvents : public testing::TestWithParam<EventCase> {};

TEST_P(AsciicastEvents, AreOneJsonArrayALine) {
    const EventCase& event = GetParam();
    EXPECT_EQ(AsciicastEvent(event.sinceStartUs, event.kind, event.text), event.line);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AsciicastEvents,
    testing::Values(EventCase{0, EventKind::Output, "Handle: ", "[0.000000, \"o\", \"Handle: \"]\n"},
                    EventCase{12'345'678, EventKind::Input, "Joe\r", "[12.345678, \"i\", \"Joe\\u000d\"]\n"},
                    EventCase{1, EventKind::Output, "\x1b[2J\"q\"\\", "[0.000001, \"o\", \"\\u001b[2J\\\"q\\\"\\\\\"]\n"},
                    EventCase{2'000'000, EventKind::Output, "\u2591\u00b7\x7f", "[2.000000, \"o\", \"\u2591\u00b7\\u007f\"]\n"}));

struct PathCase {
    std::string pattern;
    std::string path;
};

class RecordingPaths : public testing::TestWithParam<PathCase> {};

// 2026-12-22 08:22:20 on the PC's clock.
constexpr int64_t kStart = 1797927740;

TEST_P(RecordingPaths, NameTheNodeAndTheStartTime) {
    EXPECT_EQ(host::record::RecordingPath(GetParam().pattern, 7, kStart), GetParam().path);
}

// %n gives the node, 7 here, and %t the start time; %% is one literal percent sign, so "100%%-%n"
// ends as "100%-7".
INSTANTIATE_TEST_SUITE_P(Patterns, RecordingPaths,
                         testing::Values(PathCase{"call.cast", "call.cast"},
                                         PathCase{"/rec/node%n-%t.cast", "/rec/node7-20261222-082220.cast"},
                                         PathCase{"100%%-%n", "100%-7"}, PathCase{"%n%n", "77"}));

}  // namespace
