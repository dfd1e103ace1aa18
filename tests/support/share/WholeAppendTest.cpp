#include "support/share/WholeAppend.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/DosCalls.h"
#include "fixtures/TestMachine.h"
#include "pc/dos/Dos.h"
#include "support/runtime/InOut.h"
#include "support/runtime/Program.h"

namespace {

using support::share::AppendWhole;

class WholeAppend : public testing::Test {
protected:
    WholeAppend() { support::runtime::ResetRunTime(); }
    TestMachine machine;
};

TEST_F(WholeAppend, MakesAMissingFileAndKeepsWhatAFileHolds) {
    EXPECT_EQ(AppendWhole("NEW.LOG", "one\r\n"), 0);
    EXPECT_EQ(machine.ReadFile("NEW.LOG"), "one\r\n");
    machine.WriteFile("OLD.LOG", "old\r\n\x1a");
    EXPECT_EQ(AppendWhole("OLD.LOG", "two\r\n"), 0);
    EXPECT_EQ(machine.ReadFile("OLD.LOG"), "old\r\n\x1atwo\r\n") << "a Ctrl-Z is kept, the block goes after it";
}

TEST_F(WholeAppend, AFileAnotherOpenDeniesWritingToIsReportedAndLeftAlone) {
    machine.WriteFile("HELD.LOG", "held");
    dostest::Result held = dostest::Open("HELD.LOG", 0x20);  // read, deny write
    ASSERT_FALSE(held.carry);
    uint16_t error = AppendWhole("HELD.LOG", "more");
    EXPECT_TRUE(error == pc::dos::kAccessDenied || error == pc::dos::kSharingViolation) << error;
    dostest::Close(held.ax);
    EXPECT_EQ(machine.ReadFile("HELD.LOG"), "held");
}

TEST_F(WholeAppend, ABlockNoSingleWriteCarriesIsRefusedBeforeTheFileIsTouched) {
    std::string block(support::share::kLargestWholeAppend + 1, 'x');
    EXPECT_EQ(AppendWhole("BIG.LOG", block), support::runtime::kDiskWriteError);
    EXPECT_FALSE(std::filesystem::exists(machine.Drive() / "BIG.LOG"));
}

// A file-size limit a little above the file's end: DOS takes part of the block,
// and that part is cut off again; a file made for the block goes again.
TEST_F(WholeAppend, APartlyWrittenBlockIsTakenBackOnAFullDisk) {
    const std::string before = "0123456789";
    const std::string block = "a block of more than fourteen bytes";
    machine.WriteFile("FULL.LOG", before);
    pid_t child = fork();
    if (child == 0) {
        rlimit limit{before.size() + 4, before.size() + 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool appendRefused = AppendWhole("FULL.LOG", block) == support::runtime::kDiskWriteError;
        bool newRefused = AppendWhole("OWN.APP", block, support::share::ExistingFile::Refuse) ==
                          support::runtime::kDiskWriteError;
        _exit(appendRefused && newRefused ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the short writes are reported";
    EXPECT_EQ(machine.ReadFile("FULL.LOG"), before);
    EXPECT_FALSE(std::filesystem::exists(machine.Drive() / "OWN.APP")) << "no empty file is left behind";
}

}  // namespace
