// The board at its size: 64 callers on 64 nodes apply at once, 64 door
// processes append to the one application log, and every application is
// there whole, none torn by another.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/ApplicationLog.h"
#include "board/BoardOptions.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

namespace {

std::vector<std::string> Answers(int caller) {
    std::string n = std::to_string(caller);
    return {"Caller " + n, "Real " + n, "1 Main Street", "1234", "555-0100", "a member", "to apply", "Ann, Bob",
            "12",          "34",        "The Board",     "tt",   "dd",       "mm",       "rr",       "zz",       "last " + n};
}

app::Application Application(const std::vector<std::string>& answers) {
    app::Application application;
    support::Text* fields[] = {&application.Handle,        &application.RealName,    &application.Address,
                               &application.ZipCode,       &application.HomePhone,   &application.ApplyingFor,
                               &application.WhyMember,     &application.References,  &application.YearsModeming,
                               &application.Age,           &application.BoardsVisited};
    size_t next = 0;
    for (support::Text* field : fields) *field = answers[next++];
    for (support::Text& acronym : application.Acronyms) acronym = answers[next++];
    return application;
}

TEST(BoardAtScale, SixtyFourCallersApplyAtOnceAndEveryApplicationIsWhole) {
    if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    constexpr int kCallers = board::kMaxNodes;
    RunningBoard board;
    ASSERT_TRUE(board.Start(kCallers));
    std::vector<std::unique_ptr<TelnetCaller>> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.push_back(std::make_unique<TelnetCaller>());
        ASSERT_TRUE(callers.back()->Connect(board.Port())) << "caller " << i + 1;
    }
    for (int i = 0; i < kCallers; ++i) ASSERT_TRUE(callers[i]->WaitFor("Handle: ")) << "caller " << i + 1;
    ASSERT_EQ(board.Doors().size(), size_t(kCallers));
    // Answer by answer across all callers, so the doors run side by side.
    for (size_t field = 0; field < Answers(0).size(); ++field)
        for (int i = 0; i < kCallers; ++i) callers[i]->Type(Answers(i + 1)[field] + "\r");
    for (int i = 0; i < kCallers; ++i) EXPECT_TRUE(callers[i]->WaitForHangUp()) << "caller " << i + 1;

    int ended = 0;
    for (std::string line; ended < kCallers && !(line = board.LineWith("node ")).empty(); ++ended)
        EXPECT_NE(line.find("error level 0 after"), std::string::npos) << line;
    EXPECT_EQ(ended, kCallers);

    // Each door writes its spacer when it starts and its entry when the
    // caller is done, so the spacers come first; every entry must be whole.
    std::vector<std::string> log = Lines(FileBytes(board.DoorFolder() / "APPLY.LOG"));
    ASSERT_EQ(log.size(), kCallers * (app::kLogSpacerLines + app::kLogEntryLines));
    size_t spacers = 0;
    for (const std::string& line : log) spacers += line == " ";
    for (int caller = 1; caller <= kCallers; ++caller) {
        std::vector<std::string> expected = app::LogEntry(Application(Answers(caller)), "the Varnoll Demo Board");
        size_t handle = size_t(std::find(expected.begin(), expected.end(), "Handle   : Caller " + std::to_string(caller)) -
                               expected.begin());
        ASSERT_LT(handle, expected.size());
        auto found = std::find(log.begin(), log.end(), expected[handle]);
        ASSERT_NE(found, log.end()) << "caller " << caller << "'s application is missing";
        ASSERT_GE(size_t(found - log.begin()), handle);
        std::vector<std::string> landed(found - ptrdiff_t(handle),
                                        std::min(log.end(), found - ptrdiff_t(handle) + ptrdiff_t(expected.size())));
        EXPECT_EQ(landed, expected) << "caller " << caller << "'s application is torn";
    }
    EXPECT_GE(spacers, kCallers * app::kLogSpacerLines);
}

}  // namespace
