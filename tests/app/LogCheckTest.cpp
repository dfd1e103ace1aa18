#include "app/LogCheck.h"

#include <gtest/gtest.h>

#include "app/LogFields.h"

#include <optional>
#include <string>
#include <vector>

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

// Each application's lines and fields as the reader gives them: whole ones with
// every field, a torn one at the log's end with the fields of its whole lines
// and what stands of the one it was cut in.
TEST(LogCheck, ApplicationsAreReadBackFieldByField) {
    FormAnswers odd = Filled("b");
    odd[0] = "]\x1b\xff";  // an answer of the group line's closing text and of bytes no text holds
    const std::string group = "A]B";
    const std::string second = ExpectedEntryText(odd, group);
    const std::string cutIn = "Real Name: b";
    const std::string third = ExpectedEntryText(Filled("c"), "The Group");
    const std::string log = kExpectedSpacers + kEntry + kExpectedSpacers + second + kExpectedSpacers +
                            third.substr(0, third.find("Real Name: ")) + cutIn;
    std::vector<app::LoggedApplication> read = app::ReadLog(log);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].line, 2 + 59 + 2 + 1u);
    EXPECT_EQ(read[1].byte, 2 * kExpectedSpacers.size() + kEntry.size());
    EXPECT_FALSE(read[1].Torn());
    EXPECT_EQ(read[2].lines.size(), 23u);
    EXPECT_EQ(read[2].cut, cutIn);
    EXPECT_TRUE(read[2].Torn());

    const std::vector<std::string>& names = app::LogFieldNames();
    ASSERT_EQ(names.size(), 18u);
    EXPECT_EQ(names[0], "Group");
    EXPECT_EQ(names[1], "Handle");
    EXPECT_EQ(names[17], "HBD");
    struct Whole { size_t application; FormAnswers answers; std::string group; };
    for (const auto& [application, answers, groupName] : {Whole{0, Filled("a"), "The Group"}, Whole{1, odd, group}}) {
        std::vector<std::optional<std::string>> values = app::LogFieldValues(read[application]);
        ASSERT_EQ(values.size(), names.size());
        EXPECT_EQ(values[0], groupName);
        for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(values[i + 1], answers[i]) << application << " " << names[i + 1];
    }
    std::vector<std::optional<std::string>> torn = app::LogFieldValues(read[2]);
    EXPECT_EQ(torn[1], "c0");
    EXPECT_EQ(torn[2], "b") << "what stands of the answer it was cut in";
    for (size_t i = 3; i < torn.size(); ++i) EXPECT_EQ(torn[i], std::nullopt) << names[i];
}

}  // namespace
