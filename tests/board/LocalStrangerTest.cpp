// Another user on the board's host, as a real process (`setpriv` to nobody):
// the doors' sharing locks are out of its reach, so it can neither plant,
// link nor hold one, and a caller's application goes into the log at once;
// nor can it read a file that holds a caller's bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "fixtures/FormAnswers.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"
#include "pc/dos/HostShareLock.h"

namespace {

// What the stranger tries, one word for each attempt that works; it holds
// whatever it could lock for a minute and a half.
std::string StrangersAttempts(const std::string& folder) {
    const std::string script =
        "exec 2>/dev/null; d=" + Quote(folder) +
        "; ls \"$d\" >/dev/null 2>&1 && echo LISTED"
        "; touch \"$d/planted.lck\" && echo CREATED"
        "; ln -s /etc/passwd \"$d/linked.lck\" && echo LINKED"
        "; for f in \"$d\"/*.lck; do (flock -n 9 && echo HELD && sleep 90) 9<>\"$f\" & done"
        "; sleep 1; echo DONE";
    return Shell("setpriv --reuid nobody --regid nogroup --clear-groups sh -c " + Quote(script) + " 2>&1");
}

TEST(LocalStranger, CannotPlantLinkOrHoldALockAndTheApplicationIsLoggedAtOnce) {
    if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    if (geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
    if (Shell("command -v setpriv flock").empty()) GTEST_SKIP() << "setpriv or flock (util-linux) is missing";
    RunningBoard board;
    ASSERT_TRUE(board.Start(1));
    TelnetCaller caller;
    ASSERT_TRUE(caller.ConnectToForm(board.Port())) << "the door has made its lock folder";

    EXPECT_EQ(StrangersAttempts(pc::dos::host::ShareLockDirectory()), "DONE\n");
    auto before = std::chrono::steady_clock::now();
    for (const std::string& answer : kFormAnswers) caller.Type(answer + "\r");
    EXPECT_TRUE(caller.WaitForHangUp());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30))
        << "the door never waited for the log";
    EXPECT_NE(board.LineWith("node 1 ").find("error level 0"), std::string::npos);
    EXPECT_EQ(Count(FileBytes(board.DoorFolder() / "APPLY.LOG"), "Handle   : Joe Caller\r\n"), 1u);
}

}  // namespace

namespace {

// Under umask 000 every file a caller's bytes reach, and the folders that
// hold them, are the owner's alone: the log, the node files and their home,
// the trace.
TEST(PrivateFiles, WhatHoldsACallersBytesIsTheOwnersAloneWhateverTheUmask) {
    if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    RunningBoard board;
    const std::filesystem::path trace = board.DoorFolder() / "trace.txt";
    setenv("PC_TRACE", (trace.string() + ":dos").c_str(), 1);
    mode_t before = umask(0);
    bool started = board.Start(1);
    umask(before);
    unsetenv("PC_TRACE");
    ASSERT_TRUE(started);
    TelnetCaller caller;
    ASSERT_TRUE(caller.ConnectToForm(board.Port()));
    for (const std::string& answer : kFormAnswers) caller.Type(answer + "\r");
    ASSERT_TRUE(caller.WaitForHangUp());
    ASSERT_NE(board.LineWith("node 1 "), "");
    auto mode = [](const std::filesystem::path& path) {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 07777;
    };
    const std::pair<std::filesystem::path, mode_t> expected[] = {
        {board.DoorFolder() / "APPLY.LOG", 0600},       {trace, 0600},
        {board.DoorFolder() / "nodes", 0700},           {board.NodeHome(1), 0700},
        {board.NodeHome(1) / "PCEDOOR.DA1", 0600},      {board.NodeHome(1) / "EXPRESS.CF1", 0600},
    };
    for (const auto& [path, wanted] : expected) EXPECT_EQ(mode(path), wanted) << path;
}

}  // namespace
