/*
 * Checks the DOS file sharing rules: whether a second open of a file is let in, judged by the
 * sharing and access bits of both opens, and what a refused open, create or delete reports. The
 * table suite runs each pair of opens with both in this process and again with the first held by a
 * forked child, so claims have to reach across processes. Further tests cover invalid mode bytes,
 * a child that powers on and off while its parent holds a file, and many processes competing for
 * one counter file. The DOS calls work on the drive of the TestMachine that each test builds
 * first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixtures/DosCalls.h"
#include "fixtures/TestMachine.h"
#include "pc/Run.h"
#include "pc/dos/Dos.h"

namespace {

using dostest::Close;
using dostest::ExtendedError;
using dostest::Open;

// Open mode bytes: sharing in bits 6-4, access in bits 2-0.
constexpr uint8_t kRead = 0, kWrite = 1, kReadWrite = 2;
// Already shifted into bits 6-4, so a mode byte is one of these ORed with one access value:
// kDenyWrite | kRead is 0x20, kDenyNone | kReadWrite is 0x42.
constexpr uint8_t kCompat = 0x00, kDenyAll = 0x10, kDenyWrite = 0x20, kDenyRead = 0x30, kDenyNone = 0x40;

enum class FileKind { Writable, ReadOnly };
enum class Where { SameProcess, OtherProcess };

// allowed is the outcome of the second open while the first is still held; once the first is gone
// the second has to succeed whatever allowed says.
struct ShareCase {
    const char* name;
    uint8_t first, second;
    FileKind file;
    bool allowed;
};

// A refusal can come from either side. The first open's sharing may bar the second's access (0x20,
// then 0x41), or the second's sharing may bar an access the first already has (0x42, then 0x20).
// The ReadOnly rows show compatibility and shared readers getting along where the same modes on a
// writable file clash.
const ShareCase kCases[] = {
    {"DenyWriteReadersAgree", kDenyWrite | kRead, kDenyWrite | kRead, FileKind::Writable, true},
    {"DenyWriteKeepsWritersOut", kDenyWrite | kRead, kDenyNone | kWrite, FileKind::Writable, false},
    {"DenyWriteLetsReadersIn", kDenyWrite | kRead, kDenyNone | kRead, FileKind::Writable, true},
    {"CannotDenyWriteToAWriter", kDenyNone | kReadWrite, kDenyWrite | kRead, FileKind::Writable, false},
    {"DenyNoneWritersAgree", kDenyNone | kReadWrite, kDenyNone | kReadWrite, FileKind::Writable, true},
    {"DenyAllKeepsReadersOut", kDenyAll | kRead, kDenyNone | kRead, FileKind::Writable, false},
    {"DenyReadLetsWritersIn", kDenyRead | kWrite, kDenyNone | kWrite, FileKind::Writable, true},
    {"DenyReadKeepsReadersOut", kDenyRead | kWrite, kDenyNone | kRead, FileKind::Writable, false},
    {"CannotDenyReadToAReader", kDenyNone | kRead, kDenyRead | kWrite, FileKind::Writable, false},
    {"CompatibilityOpensAgree", kCompat | kReadWrite, kCompat | kReadWrite, FileKind::Writable, true},
    {"SharedAfterCompatibilityRefused", kCompat | kRead, kDenyNone | kRead, FileKind::Writable, false},
    {"SharedReaderAfterCompatibilityReaderOfReadOnly", kCompat | kRead, kDenyNone | kRead, FileKind::ReadOnly, true},
    {"CompatibilityAfterSharedRefused", kDenyNone | kRead, kCompat | kRead, FileKind::Writable, false},
    {"CompatibilityReaderAfterDenyWriteReaderOfReadOnly", kDenyWrite | kRead, kCompat | kRead, FileKind::ReadOnly, true},
    {"CompatibilityReaderAfterDenyAllOfReadOnly", kDenyAll | kRead, kCompat | kRead, FileKind::ReadOnly, false},
    {"CompatibilityAfterSharedWriterRefused", kDenyNone | kReadWrite, kCompat | kRead, FileKind::Writable, false},
};

class Sharing : public testing::TestWithParam<std::tuple<ShareCase, Where>> {};

// Call it while the first open is held. A refusal shows in two places: AX says access denied, and
// the extended error, fetched right after, names the sharing violation. An open that succeeds is
// closed here, so that it leaves no claim behind for the final open of the test.
void ExpectSecondOpen(const ShareCase& c, const std::string& context) {
    dostest::Result second = Open("SHARED.DAT", c.second);
    EXPECT_EQ(!second.carry, c.allowed) << context;
    if (second.carry) {
        EXPECT_EQ(second.ax, pc::dos::kAccessDenied) << context;
        EXPECT_EQ(ExtendedError(), pc::dos::kSharingViolation) << context;
    } else {
        Close(second.ax);
    }
}

TEST_P(Sharing, SecondOpenFollowsTheConflictRulesAndSucceedsOnceTheFirstIsClosed) {
    const auto& [c, where] = GetParam();
    TestMachine machine;
    machine.WriteFile("SHARED.DAT", "data");
    // The permissions are cut only after WriteFile has put the contents in.
    if (c.file == FileKind::ReadOnly) chmod((machine.Drive() / "SHARED.DAT").c_str(), 0444);

    if (where == Where::SameProcess) {
        dostest::Result first = Open("SHARED.DAT", c.first);
        ASSERT_FALSE(first.carry);
        ExpectSecondOpen(c, "same process");
        Close(first.ax);
    } else {
        // Two pipes keep the processes in step: the child reports on ready once it has tried its
        // open, then blocks on release, which keeps its claim alive until the parent has made the
        // second open.
        int ready[2], release[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(release), 0);
        pid_t child = fork();
        if (child == 0) {
            // An assertion failing in the child would not reach the parent's test result, so the
            // outcome travels back as a byte for the parent to check.
            char byte = Open("SHARED.DAT", c.first).carry ? 'n' : 'y';
            (void)!write(ready[1], &byte, 1);
            (void)!read(release[0], &byte, 1);
            // _exit skips the destructors, so the child does not tear down the inherited
            // TestMachine. Its handle is left open on purpose: the claim has to go with the
            // process.
            _exit(0);
        }
        char opened = 0;
        ASSERT_EQ(read(ready[0], &opened, 1), 1);
        ASSERT_EQ(opened, 'y');
        ExpectSecondOpen(c, "other process");
        (void)!write(release[1], "x", 1);
        int status = 0;
        // The child has to be gone before the last open, because its claim is held until it exits.
        waitpid(child, &status, 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    }
    // This proves that an earlier refusal came from the conflict and not from the mode or the file
    // itself.
    dostest::Result after = Open("SHARED.DAT", c.second);
    EXPECT_FALSE(after.carry) << "after the first open is gone";
}

INSTANTIATE_TEST_SUITE_P(Table, Sharing,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(Where::SameProcess, Where::OtherProcess)),
                         [](const auto& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores; the suffix keeps the two runs of a row apart, as in
                             // DenyAllKeepsReadersOut_OtherProcess.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Where::SameProcess ? "_SameProcess" : "_OtherProcess");
                         });

// Creating over an existing file empties it, so the refusal has to come before the contents are
// touched. Function 41h, delete, is held to the same claim and goes through after the close.
TEST(SharingCreate, RefusedCreateLeavesTheHeldFileWhole) {
    TestMachine machine;
    machine.WriteFile("HELD.DAT", "keep me");
    dostest::Result held = Open("HELD.DAT", kDenyAll | kRead);
    ASSERT_FALSE(held.carry);
    dostest::Result created = dostest::Create("HELD.DAT");
    EXPECT_TRUE(created.carry);
    EXPECT_EQ(ExtendedError(), pc::dos::kSharingViolation);
    EXPECT_EQ(machine.ReadFile("HELD.DAT"), "keep me");
    dostest::Result deleted = dostest::PathCall(0x4100, "HELD.DAT");
    EXPECT_TRUE(deleted.carry);
    EXPECT_EQ(deleted.ax, pc::dos::kAccessDenied);
    Close(held.ax);
    EXPECT_FALSE(dostest::PathCall(0x4100, "HELD.DAT").carry);
}

TEST(SharingModes, InvalidOpenModesAreRefused) {
    TestMachine machine;
    machine.WriteFile("A.DAT", "");
    // 0x03 is an access value past read/write, 0x08 sets bit 3, which belongs to neither field,
    // and 0x50 and 0x70 are sharing values above deny none.
    for (uint8_t mode : {uint8_t(0x03), uint8_t(0x08), uint8_t(0x50), uint8_t(0x70)}) {
        dostest::Result opened = Open("A.DAT", mode);
        EXPECT_TRUE(opened.carry) << int(mode);
        EXPECT_EQ(opened.ax, pc::dos::kInvalidAccessCode) << int(mode);
    }
}

}  // namespace

namespace {

TEST(SharingFork, ForkedChildPoweringOnKeepsTheParentsClaims) {
    TestMachine machine;
    machine.WriteFile("HELD.DAT", "x");
    dostest::Result held = Open("HELD.DAT", kDenyAll | kRead);
    ASSERT_FALSE(held.carry);
    pid_t child = fork();
    if (child == 0) {
        pc::PowerOn(machine.Settings());
        pc::PowerOff();
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    // Refused while held is open and accepted after its close: the claim outlived the child's
    // power cycle and still ends when its owner lets go.
    EXPECT_TRUE(Open("HELD.DAT", kDenyNone | kRead).carry);
    Close(held.ax);
    EXPECT_FALSE(Open("HELD.DAT", kDenyNone | kRead).carry);
}

}  // namespace

namespace {

// Sixty-four processes each add to a counter file twenty times, every time
// under deny all: if sharing ever let two in at once, an addition would be lost.
// Each open and close also makes and removes the claim's lock file, so the
// processes race each other for it all the time.
constexpr int kProcesses = 64;
constexpr int kAdditions = 20;
constexpr useconds_t kBackOffUs = 200;

// Reads, adds and writes back under a single open, so no other process can get between the steps.
// False means the open was refused and the file is unchanged, and the caller may just try again.
bool AddOne() {
    dostest::Result opened = Open("COUNT.DAT", kDenyAll | kReadWrite);
    if (opened.carry) return false;
    // The leading zero turns an empty read into 0, where std::stoi would throw; "041" still reads
    // as decimal 41.
    int count = std::stoi("0" + dostest::Read(opened.ax, 16));
    dostest::Seek(opened.ax, 0, 0);
    // The count only grows, so the new text is never shorter than the old and covers it without
    // truncating: 99 becomes 100.
    dostest::Write(opened.ax, std::to_string(count + 1));
    Close(opened.ax);
    return true;
}

TEST(SharingAcrossProcesses, SixtyFourProcessesUnderDenyAllNeverMeetInTheFile) {
    TestMachine machine;
    machine.WriteFile("COUNT.DAT", "0");
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
        pid_t child = fork();
        if (child == 0) {
            // added moves on only after a success, so refusals cost time but no additions, and the
            // total must be 64 * 20 = 1280.
            for (int added = 0; added < kAdditions;) {
                if (AddOne()) ++added;
                else usleep(kBackOffUs);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) waitpid(child, nullptr, 0);
    EXPECT_EQ(machine.ReadFile("COUNT.DAT"), std::to_string(kProcesses * kAdditions));
}

}  // namespace
