#include "host/FatalSignals.h"

#include <signal.h>

#include <array>
#include <iterator>

#include "host/line/StdioStream.h"
#include "host/terminal/Terminal.h"

namespace host {
namespace {

// SIGTERM, SIGHUP and SIGINT are the stop signals (host/StopSignals), which end
// the program the regular way.
constexpr int kFatalSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::array<struct sigaction, std::size(kFatalSignals)> previousActions{};
int holds = 0;

void OnFatalSignal(int signal) {
    GiveBackStreamsFromSignal();
    // SA_RESETHAND put the default action back: the signal now ends the process.
    raise(signal);
}

}  // namespace

void HoldFatalSignals() {
    if (holds++ > 0) return;
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &action, &previousActions[i]);
}

void ReleaseFatalSignals() {
    if (holds == 0 || --holds > 0) return;
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &previousActions[i], nullptr);
}

void GiveBackStreamsFromSignal() {
    RestoreTerminalFromSignal();
    line::GiveBackStdioFromSignal();
}

}  // namespace host
