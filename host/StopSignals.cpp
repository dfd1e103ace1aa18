#include "host/StopSignals.h"

#include <signal.h>

#include <array>
#include <iterator>

#include "host/FatalSignals.h"
#include "pc/machine/StopRequest.h"

namespace host {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::array<struct sigaction, std::size(kStopSignals)> previousActions{};
bool installed = false;

// Only async-signal-safe calls in the handlers. No SA_RESTART: a wait in
// poll() returns at once and the program looks.
void Handle(int signal, void (*handler)(int), struct sigaction* previous = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, previous);
}

// The second of a kind: the process ends, but not with the terminal left in
// raw mode on the alternate screen, nor a caller's standard streams changed.
void OnSecondStopSignal(int signal) {
    GiveBackStreamsFromSignal();
    Handle(signal, SIG_DFL);
    raise(signal);
}

void OnFirstStopSignal(int signal) {
    pc::RequestStop();
    Handle(signal, OnSecondStopSignal);
}

}  // namespace

void InstallStopSignals() {
    pc::ClearStopRequest();
    for (size_t i = 0; i < std::size(kStopSignals); ++i) Handle(kStopSignals[i], OnFirstStopSignal, &previousActions[i]);
    installed = true;
}

void RemoveStopSignals() {
    if (!installed) return;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &previousActions[i], nullptr);
    installed = false;
}

}  // namespace host
