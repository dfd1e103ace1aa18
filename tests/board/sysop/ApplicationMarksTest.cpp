// The sysop's marks beside the log: keyed to their applications as the log
// grows, a damaged file kept aside, owner-only, many writers at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "board/sysop/ApplicationMarks.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/Shell.h"

namespace {

using board::sysop::ApplicationMarks;
using board::sysop::MarkEntry;

// Copies the shared sample answers and replaces only the first, so two applications made here
// differ in nothing but the handle.
FormAnswers AnswersOf(const std::string& handle) {
    FormAnswers answers;
    std::copy(kFormAnswers.begin(), kFormAnswers.end(), answers.begin());
    answers[0] = handle;
    return answers;
}

// Gives each test a new folder and the paths in it. SetUp creates neither the log nor the marks
// file, so a test can tell whether a marks file was written at all.
class SysopMarks : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folder,
        // which TearDown deletes whole.
        folder_ = std::filesystem::temp_directory_path() / ("varnoll-marks-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        log_ = folder_ / "APPLY.LOG";
        marks_ = board::sysop::MarksPathFor(log_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // The stream is a temporary, closed and flushed at the end of the statement, so a Keys() call
    // right after it reads the whole entry.
    void Append(const std::string& handle) {
        std::ofstream(log_, std::ios::binary | std::ios::app) << kExpectedSpacers
                                                              << ExpectedEntryText(AnswersOf(handle), "the Board");
    }
    // Reads the log from disk again on every call and returns one key per listed application, in
    // listing order. Keys taken before and after an Append can therefore be compared by index.
    std::vector<std::string> Keys() const {
        logview::Applications read = logview::ReadApplications(log_, logview::OwnFiles::With);
        std::vector<std::string> keys;
        for (const logview::Listed& one : read.listed) keys.push_back(board::sysop::ApplicationKey(one));
        return keys;
    }

    std::filesystem::path folder_, log_, marks_;
};

TEST_F(SysopMarks, AMarkStaysWithItsApplicationAsTheLogGrowsAndTheLogIsNeverWritten) {
    Append("First Caller");
    Append("Second Caller");
    std::vector<std::string> keys = Keys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0], keys[1]);
    ApplicationMarks marks(marks_);
    // Set answers with an empty string when the mark is saved and with a message otherwise, hence
    // the comparison with "".
    ASSERT_EQ(marks.Set(keys[1], {"accepted", "called back, sounds fine", "2027-01-05 03:20:01"}), "");
    std::string logBefore = FileBytes(log_);

    Append("Third Caller");
    std::vector<std::string> grown = Keys();
    ASSERT_EQ(grown.size(), 3u);
    EXPECT_EQ(grown[0], keys[0]);
    EXPECT_EQ(grown[1], keys[1]) << "the same application keeps its key";
    // A second object does the loading, so the mark has to come from the file and not from
    // anything the first object remembers.
    board::sysop::MarksRead read = ApplicationMarks(marks_).Load();
    EXPECT_EQ(read.warning, "");
    ASSERT_EQ(read.marks.count(grown[1]), 1u);
    EXPECT_EQ(read.marks[grown[1]].mark, "accepted");
    EXPECT_EQ(read.marks[grown[1]].note, "called back, sounds fine");
    EXPECT_EQ(read.marks.count(grown[2]), 0u);
    // Only the leading bytes are compared, because the third Append has made the log longer.
    EXPECT_EQ(FileBytes(log_).substr(0, logBefore.size()), logBefore);

    struct stat status {};
    ASSERT_EQ(stat(marks_.c_str(), &status), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Back to new without a note: nothing left to keep for it.
    ASSERT_EQ(marks.Set(keys[1], {"new", "", ""}), "");
    EXPECT_TRUE(ApplicationMarks(marks_).Load().marks.empty());
}

TEST_F(SysopMarks, AnApplicationWhoseTextChangedIsNoLongerTheMarkedOne) {
    Append("First Caller");
    std::string key = Keys().front();
    std::string log = FileBytes(log_);
    // One letter replaces another ("First Caller" becomes "Wirst Caller"), so length and position
    // stay the same and only the text can change the key.
    log[log.find("First Caller")] = 'W';
    std::ofstream(log_, std::ios::binary | std::ios::trunc) << log;
    EXPECT_NE(Keys().front(), key) << "same place, other text";
}

TEST_F(SysopMarks, ADamagedFileShowsNoMarksAndIsKeptAsideByTheNextSave) {
    // The last four are well-formed JSON with the wrong content, and one bad entry is enough to
    // count the whole file as damaged. The garbage bytes need their explicit length of 6: they
    // begin with a zero byte, where a plain C string would end.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"torn", R"({"marks": {"APPLY.LOG@0#00": {"mark": "read", "no)"},
        {"empty", ""},
        {"garbage", std::string("\x00\xFF\x1B[2J", 6)},
        {"not marks", R"([1, 2, 3])"},
        {"unknown mark", R"({"marks": {"k": {"mark": "deleted"}}})"},
        {"note not text", R"({"marks": {"k": {"mark": "read", "note": 7}}})"},
        {"overlong note", R"({"marks": {"k": {"mark": "read", "note": ")" + std::string(2001, 'x') + "\"}}}"},
    };
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        // Starting each case in an empty folder keeps copies set aside by earlier cases out of the
        // count below, which must be exactly one.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::ofstream(marks_, std::ios::binary) << bytes;
        ApplicationMarks marks(marks_);
        board::sysop::MarksRead read = marks.Load();
        EXPECT_TRUE(read.marks.empty());
        EXPECT_NE(read.warning.find("is damaged"), std::string::npos) << read.warning;

        ASSERT_EQ(marks.Set("APPLY.LOG@0#ab", {"read", "", ""}), "");
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().filename().string().starts_with("APPLY.LOG.marks.damaged-")) aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(FileBytes(aside[0]), bytes) << "kept as it was";
        read = marks.Load();
        EXPECT_EQ(read.warning, "");
        EXPECT_EQ(read.marks.size(), 1u);
    }
}

// Processes of their own, as two boards on one door folder would be.
TEST_F(SysopMarks, ManyWritersAtOnceKeepEachOthersMarks) {
    // 8 writers with 25 marks each must leave 200. If one writer saved over another's marks from a
    // stale read, the total would fall short.
    constexpr int kWriters = 8, kEach = 25;
    std::vector<pid_t> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        // Each child builds its own ApplicationMarks after the fork, so the writers share the file
        // but no object. Their keys never meet: writer 3 uses 3000 to 3024, writer 4 starts at
        // 4000.
        pid_t pid = fork();
        if (pid == 0) {
            ApplicationMarks marks(marks_);
            int failed = 0;
            for (int i = 0; i < kEach; ++i)
                failed += !marks.Set("APPLY.LOG@" + std::to_string(writer * 1000 + i) + "#00", {"read", "n", ""}).empty();
            // The exit status carries the number of failed saves, at most 25, which fits its eight
            // bits. _exit also keeps the child from returning into the test framework, where
            // TearDown would delete the folder the others are still writing to.
            _exit(failed);
        }
        ASSERT_GT(pid, 0);
        writers.push_back(pid);
    }
    // Every child must have ended before the marks are loaded, or the count could be taken too
    // early. WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first.
    for (pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "marks not saved: " << status;
    }
    board::sysop::MarksRead read = ApplicationMarks(marks_).Load();
    EXPECT_EQ(read.warning, "");
    EXPECT_EQ(read.marks.size(), size_t(kWriters * kEach));
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".APPLY.LOG.marks."))
            << "no half-written file left: " << entry.path();
}

// The note is one character over the limit, the shortest that must be refused. As SetUp makes no
// marks file, its absence at the end shows that neither refused call created one.
TEST_F(SysopMarks, AMarkThatIsNoneOfTheFourOrAnOverlongNoteIsRefusedAndNothingIsWritten) {
    ApplicationMarks marks(marks_);
    EXPECT_NE(marks.Set("k", {"deleted", "", ""}), "");
    EXPECT_NE(marks.Set("k", {"read", std::string(board::sysop::kLongestNote + 1, 'x'), ""}), "");
    EXPECT_FALSE(std::filesystem::exists(marks_));
}

}  // namespace
