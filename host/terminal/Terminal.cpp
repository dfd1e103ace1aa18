#include "host/terminal/Terminal.h"

#include <langinfo.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <locale.h>
#include <ncurses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "pc/clock/Clock.h"
#include "pc/devices/keyboard/Keyboard.h"
#include "pc/devices/speaker/Speaker.h"
#include "host/FatalSignals.h"
#include "host/events/EventLoop.h"
#include "host/terminal/BellGate.h"
#include "host/terminal/KeyDecoder.h"
#include "host/terminal/ScreenPainter.h"
#include "pc/machine/Machine.h"

namespace host {
namespace {

using HostClock = std::chrono::steady_clock;

constexpr auto kFrameInterval = std::chrono::milliseconds(10);
// How long an Esc waits for the rest of a sequence before it counts as the key.
constexpr auto kEscapeWait = std::chrono::milliseconds(25);
constexpr uint64_t kEscapePollUs = 1000;

struct TerminalState {
    bool open = false;
    bool suspended = false;
    bool inputClosed = false;
    termios savedModes{};
    bool haveModes = false;
    SCREEN* screen = nullptr;
    std::string restoreSequence;  // for a signal: leave the alternate screen, cursor, colours
    ScreenPainter painter;
    HostClock::time_point lastFrame{};
    std::string input;  // bytes read but not yet a whole key
    HostClock::time_point inputSince{};
    BellGate bell;
    struct sigaction previousResize{};
};

TerminalState state;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t signalOpen = 0;  // the terminal holds modes a signal must restore

// ---- modes and signals --------------------------------------------------------

void AppendCapability(std::string& to, const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value && value != reinterpret_cast<char*>(-1)) to += value;
}

void OnResize(int) { resized = 1; }

void InstallSignals() {
    HoldFatalSignals();
    struct sigaction resize {};
    resize.sa_handler = OnResize;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, &state.previousResize);
}

void RemoveSignals() {
    ReleaseFatalSignals();
    sigaction(SIGWINCH, &state.previousResize, nullptr);
}

void RestoreAtExit() {
    if (state.open) CloseTerminal();
}

// ncursesw needs a UTF-8 character type to draw the PC's glyphs.
void ChooseUtf8Locale() {
    setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    setlocale(LC_CTYPE, "C.UTF-8");
}

// ---- drawing --------------------------------------------------------------------

void RingBellForNewTones() {
    if (state.bell.Update(pc::speaker::ToneStarts(), pc::speaker::Sounding(), HostClock::now())) beep();
}

void DrawFrame() {
    if (!state.open || state.suspended) return;
    state.lastFrame = HostClock::now();
    RingBellForNewTones();
    if (resized) {
        resized = 0;
        state.painter.TakeNewSize(STDOUT_FILENO);
    }
    state.painter.Paint(CapturePicture());
}

// The last picture, written to the terminal after ncurses has left it, so it
// stays there as the PC's screen stays lit after a program ends; the shell's
// prompt follows its last drawn row.
void WritePictureBack() {
    if (state.painter.ShowsNotice()) return;
    std::string text = PictureText(CapturePicture());
    ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
    (void)ignored;
}

// ---- keys -------------------------------------------------------------------------

void ReadInput() {
    if (state.inputClosed) return;
    for (;;) {
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0 || !(ready.revents & (POLLIN | POLLHUP))) break;
        char bytes[256];
        ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
        if (count <= 0) {
            state.inputClosed = true;
            break;
        }
        if (state.input.empty()) state.inputSince = HostClock::now();
        state.input.append(bytes, size_t(count));
    }
}

// The Linux console sends the cursor and editing keys alike with Shift, Ctrl
// or Alt held, but tells what is held now (console_ioctl(2), TIOCLINUX 6);
// any other terminal refuses the call and sends its modifiers in the sequence.
uint8_t ConsoleHeldModifiers() {
    char request = TIOCL_GETSHIFTSTATE;
    if (ioctl(STDIN_FILENO, TIOCLINUX, &request) != 0) return pc::keyboard::kNoModifier;
    uint8_t held = uint8_t(request);
    uint8_t modifiers = pc::keyboard::kNoModifier;
    if (held & (1 << KG_SHIFT)) modifiers |= pc::keyboard::kShiftModifier;
    if (held & (1 << KG_CTRL)) modifiers |= pc::keyboard::kCtrlModifier;
    if (held & (1 << KG_ALT)) modifiers |= pc::keyboard::kAltModifier;
    return modifiers;
}

void DeliverKeys() {
    if (state.input.empty()) return;
    InputEnd end = HostClock::now() - state.inputSince >= kEscapeWait ? InputEnd::Final : InputEnd::More;
    for (const pc::keyboard::Key& key : DecodeKeys(state.input, end, ConsoleHeldModifiers())) pc::keyboard::TypeKey(key);
    if (!state.input.empty() && end == InputEnd::More) return;
    state.inputSince = HostClock::now();
}

// The terminal as one of the machine's host sources, and, while a cut-short
// sequence waits, as a deadline so the idle machine looks again soon.
class TerminalSource : public EventSource, public pc::TimedDevice {
public:
    void AddWaits(WaitList& waits) override {
        DrawFrame();
        if (state.suspended || state.inputClosed) return;
        waits.Readable(STDIN_FILENO);
    }

    void Service() override {
        if (state.suspended) return;
        ReadInput();
        DeliverKeys();
        if (HostClock::now() - state.lastFrame >= kFrameInterval) DrawFrame();
    }

    uint64_t NextDeadlineUs() override {
        return state.input.empty() || state.suspended ? UINT64_MAX : pc::clock::NowUs() + kEscapePollUs;
    }
    void AdvanceTo(uint64_t) override {}
};

TerminalSource source;

bool StartCurses() {
    state.haveModes = tcgetattr(STDIN_FILENO, &state.savedModes) == 0;
    InstallSignals();
    state.screen = newterm(nullptr, stdout, stdin);
    if (!state.screen) {
        RemoveSignals();
        return false;
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    state.painter.SetUpColours();
    state.restoreSequence.clear();
    AppendCapability(state.restoreSequence, "sgr0");
    AppendCapability(state.restoreSequence, "cnorm");
    AppendCapability(state.restoreSequence, "rmcup");
    signalOpen = 1;
    return true;
}

}  // namespace

// Only async-signal-safe calls: the terminal is left usable whatever happened.
void RestoreTerminalFromSignal() {
    if (!signalOpen) return;
    signalOpen = 0;
    ssize_t ignored = write(STDOUT_FILENO, state.restoreSequence.data(), state.restoreSequence.size());
    (void)ignored;
    if (state.haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &state.savedModes);
}

std::string OpenTerminal(bool bell) {
    if (state.open) {
        AddEventSource(&source);
        pc::AddTimedDevice(&source);
        return "";
    }
    if (!isatty(STDOUT_FILENO)) return "PC_CONSOLE=terminal: standard output is not a terminal";
    ChooseUtf8Locale();
    state = TerminalState{};
    state.bell = BellGate(bell);
    if (!StartCurses()) return "PC_CONSOLE=terminal: the terminal type (TERM) is unknown";
    state.open = true;
    // Tones from before the terminal opened are not rung.
    state.bell.Update(pc::speaker::ToneStarts(), false, HostClock::time_point{});
    static bool exitHookInstalled = false;
    if (!exitHookInstalled) std::atexit(RestoreAtExit);
    exitHookInstalled = true;
    AddEventSource(&source);
    pc::AddTimedDevice(&source);
    DrawFrame();
    return "";
}

void CloseTerminal() {
    if (!state.open) return;
    RemoveEventSource(&source);
    pc::RemoveTimedDevice(&source);
    if (!state.suspended) {
        DrawFrame();
        endwin();
    }
    signalOpen = 0;
    RemoveSignals();
    if (state.haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &state.savedModes);
    WritePictureBack();
    delscreen(state.screen);
    state.screen = nullptr;
    state.open = false;
}

void SuspendTerminal() {
    if (!state.open || state.suspended) return;
    DrawFrame();
    def_prog_mode();
    endwin();
    state.suspended = true;
}

void ResumeTerminal() {
    if (!state.open || !state.suspended) return;
    reset_prog_mode();
    state.suspended = false;
    clearok(curscr, TRUE);
    erase();
    state.painter.Forget();
    DrawFrame();
}

bool TerminalOpen() { return state.open; }

}  // namespace host
