#include "host/StopSignals.h"

#include <signal.h>

#include <array>
#include <iterator>

#include "host/terminal/Terminal.h"
#include "pc/machine/StopRequest.h"

namespace pc::host {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::array<struct sigaction, std::size(kStopSignals)> previousActions{};
bool installed = false;

// Only async-signal-safe calls in both handlers.

// The second of a kind: the process ends, but not with the terminal left in
// raw mode on the alternate screen.
void OnSecondStopSignal(int signal) {
    RestoreTerminalFromSignal();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void OnFirstStopSignal(int signal) {
    RequestStop();
    struct sigaction second {};
    second.sa_handler = OnSecondStopSignal;
    sigemptyset(&second.sa_mask);
    sigaction(signal, &second, nullptr);
}

}  // namespace

void InstallStopSignals() {
    ClearStopRequest();
    struct sigaction first {};
    first.sa_handler = OnFirstStopSignal;
    sigemptyset(&first.sa_mask);
    // No SA_RESTART: a wait in poll() returns at once and the program looks.
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &first, &previousActions[i]);
    installed = true;
}

void RemoveStopSignals() {
    if (!installed) return;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &previousActions[i], nullptr);
    installed = false;
}

}  // namespace pc::host
