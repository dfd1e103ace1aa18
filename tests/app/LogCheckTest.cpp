#include "app/LogCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/ExpectedLog.h"

namespace {

FormAnswers Filled(const std::string& seed) {
    FormAnswers answers;
    for (size_t i = 0; i < answers.size(); ++i) answers[i] = seed + std::to_string(i);
    return answers;
}

constexpr size_t kFirstLineIndent = 40;
const std::string kEntry = ExpectedEntryText(Filled("a"), "The Group");

TEST(LogCheck, WholeApplicationsBetweenSpacersAndNotesAreCounted) {
    const std::string log = "a note of the sysop\r\n" + kExpectedSpacers + kEntry + kExpectedSpacers +
                            ExpectedEntryText(FormAnswers{}, "") + kExpectedSpacers;
    app::LogReport report = app::CheckLog(log);
    EXPECT_EQ(report.whole, 2u);
    EXPECT_TRUE(report.torn.empty());
}

// An application cut after any byte, at the end of the log, and once more with
// a whole one after it on a fresh line, as the door appends to such a log.
TEST(LogCheck, AnApplicationCutAtAnyByteIsFoundWhereItStarts) {
    for (size_t cut = 1; cut < kEntry.size(); ++cut) {
        const std::string torn = kExpectedSpacers + kEntry.substr(0, cut);
        app::LogReport alone = app::CheckLog(torn);
        EXPECT_EQ(alone.whole, 0u) << cut;
        ASSERT_EQ(alone.torn.size(), 1u) << cut;
        EXPECT_EQ(alone.torn[0].line, 3u) << cut;
        EXPECT_EQ(alone.torn[0].byte, kExpectedSpacers.size()) << cut;
        EXPECT_LT(alone.torn[0].lines, 59u) << cut;
        const bool endsALine = torn.ends_with("\r\n");
        app::LogReport mended = app::CheckLog(torn + (endsALine ? "" : "\r\n") + kExpectedSpacers + kEntry);
        // Cut inside the first line's indent, what is left is a line of spaces and
        // nothing more; cut inside the last CR LF, the fresh line makes it whole.
        const bool lostOnlyItsLineEnd = cut >= kEntry.size() - 2;
        EXPECT_EQ(mended.whole, lostOnlyItsLineEnd ? 2u : 1u) << cut;
        if (cut > kFirstLineIndent) {
            EXPECT_EQ(mended.torn.size(), lostOnlyItsLineEnd ? 0u : 1u) << cut;
        }
    }
}

}  // namespace
