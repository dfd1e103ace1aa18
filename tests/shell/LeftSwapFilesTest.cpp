// Swap files a door killed during its DOS shell left behind: found by their
// names in the swap directory, removed when no door holds them, and a door in
// its shell keeps its own from every other door's start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/dos/HostProgram.h"
#include "pc/machine/Machine.h"
#include "shell/DosCall.h"
#include "shell/SwapDirectory.h"
#include "shell/SwapFixture.h"

namespace {

using namespace shell;
using namespace swaptest;

TEST(SwapFileNames, TheEnginesNamesAreKnownAndNoOthers) {
    struct Case {
        const char* name;
        bool swap;
    };
    const Case cases[] = {
        {"5A000000", true},     {"5A00FF3C", true},     {"BRAVIO.SWP", true},  {"BRAVIO.TZZ", true},
        {"5A00FF3G", false},    {"5A0000000", false},   {"5A00000", false},    {"5B000000", false},
        {"5A000000.TXT", false}, {"BRAVIO.SW1", false}, {"BRAVIO.SWPX", false}, {"APPLY.LOG", false},
        {"BRAVIO", false},
    };
    for (const Case& test : cases) EXPECT_EQ(IsSwapFileName(test.name), test.swap) << test.name;
}

TEST_F(SwapTest, ALeftSwapFileIsRemovedAndOneStillOpenIsKept) {
    machine_.WriteFile("SWAP/5A000004", std::string(4096, 'x'));
    machine_.WriteFile("SWAP/BRAVIO.SWQ", std::string(4096, 'x'));
    machine_.WriteFile("SWAP/5A000009", std::string(4096, 'x'));
    machine_.WriteFile("SWAP/NOTES.TXT", "the sysop's");
    machine_.WriteFile("SWAP/5A00000Z", "not a swap file's name");
    pc::Registers open;
    open.ax = 0x3D00;
    open = DosWithText(open, "C:\\SWAP\\5A000009");  // as a door in its shell holds it
    ASSERT_FALSE(open.Carry());

    std::vector<std::string> removed = RemoveLeftSwapFiles();
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"C:\\SWAP\\5A000004", "C:\\SWAP\\BRAVIO.SWQ"}));
    std::vector<std::string> left = SwapFiles();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"5A000009", "5A00000Z", "NOTES.TXT"}));
    DosCallError(0x3E00, open.ax);
    EXPECT_EQ(RemoveLeftSwapFiles(), std::vector<std::string>{"C:\\SWAP\\5A000009"}) << "once its door is gone";
}

// Another door starting in the folder while this one's child runs finds the
// swap file held: it stays, and the door comes back whole.
TEST_F(SwapTest, ADoorInItsShellKeepsItsSwapFileFromAnotherDoorsStart) {
    std::vector<std::string> removedMeanwhile;
    size_t filesMeanwhile = 0;
    std::filesystem::perms mode{};
    Child([&](const pc::dos::HostProgram&) {
        filesMeanwhile = SwapFiles().size();
        if (filesMeanwhile == 1)
            mode = std::filesystem::status(machine_.Drive() / "SWAP" / SwapFiles()[0]).permissions();
        removedMeanwhile = RemoveLeftSwapFiles();
        return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 7};
    });
    mode_t before = umask(0);
    EXPECT_EQ(Shell(), 7);
    umask(before);
    EXPECT_EQ(filesMeanwhile, 1u) << "the image went to the disk";
    EXPECT_EQ(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "the caller's text is in it";
    EXPECT_EQ(removedMeanwhile, std::vector<std::string>{});
    EXPECT_TRUE(SwapFiles().empty()) << "the door deleted its own file after the shell";
}

}  // namespace
