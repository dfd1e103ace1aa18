/*
 * Checks that the first stop signal of a kind only sets a request, that a second of that kind ends
 * the process, and that removal restores the default action. Each case plays out in a forked
 * child, since a fatal signal would otherwise take the test run with it; the parent reads the
 * outcome from the wait status.
 */
#include "host/StopSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/machine/StopRequest.h"

namespace {

constexpr int kRequestMissing = 3;
constexpr int kStillAlive = 4;

struct Outcome {
    bool signalled;
    int code;  // the signal, or the exit status
};

// Signals raised one after another in a child that installed the stop signals.
Outcome RaiseInChild(std::initializer_list<int> signals) {
    pid_t child = fork();
    if (child == 0) {
        host::InstallStopSignals();
        for (int signal : signals) {
            raise(signal);
            // A raise returns only after its handler has run, so the request can be checked at
            // once. _exit leaves without flushing output buffers copied from the parent.
            if (!pc::StopRequested()) _exit(kRequestMissing);
        }
        _exit(kStillAlive);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The signal number is valid only for a child that a signal ended, so this is asked first.
    if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
    return {false, WEXITSTATUS(status)};
}

TEST(StopSignals, TheFirstOfAKindAsksToStopAndTheSecondEndsTheProcess) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        Outcome once = RaiseInChild({signal});
        EXPECT_FALSE(once.signalled) << strsignal(signal);
        EXPECT_EQ(once.code, kStillAlive) << strsignal(signal) << ": the request is set, the process goes on";

        Outcome twice = RaiseInChild({signal, signal});
        EXPECT_TRUE(twice.signalled) << strsignal(signal);
        EXPECT_EQ(twice.code, signal);
    }
}

TEST(StopSignals, SignalsOfDifferentKindsAreEachAFirst) {
    Outcome outcome = RaiseInChild({SIGINT, SIGTERM, SIGHUP});
    EXPECT_FALSE(outcome.signalled);
    EXPECT_EQ(outcome.code, kStillAlive);
}

TEST(StopSignals, RemovedTheyLeaveTheDefaultBehind) {
    pid_t child = fork();
    if (child == 0) {
        host::InstallStopSignals();
        host::RemoveStopSignals();
        raise(SIGTERM);
        _exit(kStillAlive);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

}  // namespace
