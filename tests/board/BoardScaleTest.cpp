// The board at its size: 64 callers on 64 nodes apply at once, 64 door
// processes append to the one application log, and every application is
// there whole, none torn by another.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/DoorCrowd.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

namespace {

TEST(BoardAtScale, SixtyFourCallersApplyAtOnceAndEveryApplicationIsWhole) {
    if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    constexpr int kCallers = 64;
    RunningBoard board;
    // Every caller comes from loopback, which the board would otherwise hold to two calls.
    const std::string most = std::to_string(kCallers);
    ASSERT_TRUE(board.Start(kCallers, {"--calls-per-address", most, "--connections-per-address", most}));
    std::vector<std::unique_ptr<TelnetCaller>> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.push_back(std::make_unique<TelnetCaller>());
        ASSERT_TRUE(callers.back()->Connect(board.Port())) << "caller " << i + 1;
    }
    for (int i = 0; i < kCallers; ++i) ASSERT_TRUE(callers[i]->WaitFor("Handle: ")) << "caller " << i + 1;
    ASSERT_EQ(board.Doors().size(), size_t(kCallers));
    // Answer by answer across all callers, so the doors run side by side.
    for (size_t field = 0; field < FormAnswers{}.size(); ++field)
        for (int i = 0; i < kCallers; ++i) callers[i]->Type(CrowdAnswers(i + 1)[field] + "\r");
    for (int i = 0; i < kCallers; ++i) EXPECT_TRUE(callers[i]->WaitForHangUp()) << "caller " << i + 1;

    int ended = 0;
    for (std::string line; ended < kCallers && !(line = board.LineWith("node ")).empty(); ++ended)
        EXPECT_NE(line.find("error level 0 after"), std::string::npos) << line;
    EXPECT_EQ(ended, kCallers);

    // Each door writes its spacer lines when it starts and its entry when the
    // caller is done: the log must be nothing but such blocks, each entry once.
    std::vector<std::string> entries;
    for (int caller = 1; caller <= kCallers; ++caller)
        entries.push_back(ExpectedEntryText(CrowdAnswers(caller), "the Varnoll Demo Board"));
    LogWalk walk = WalkLog(FileBytes(board.DoorFolder() / "APPLY.LOG"), "", entries);
    EXPECT_EQ(walk.fault, "");
    EXPECT_EQ(walk.spacers, size_t(kCallers));
    EXPECT_EQ(walk.times, std::vector<int>(kCallers, 1));
}

}  // namespace
