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

#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "pc/clock/Clock.h"
#include "pc/devices/keyboard/Keyboard.h"
#include "pc/devices/speaker/Speaker.h"
#include "pc/devices/video/Video.h"
#include "host/events/EventLoop.h"
#include "host/terminal/BellGate.h"
#include "host/terminal/Cp437.h"
#include "host/terminal/KeyDecoder.h"
#include "pc/machine/Machine.h"

namespace pc::host {
namespace {

using HostClock = std::chrono::steady_clock;

constexpr auto kFrameInterval = std::chrono::milliseconds(10);
// How long an Esc waits for the rest of a sequence before it counts as the key.
constexpr auto kEscapeWait = std::chrono::milliseconds(25);
constexpr uint64_t kEscapePollUs = 1000;

// SIGTERM, SIGHUP and SIGINT are the stop signals (host/StopSignals), which end
// the program the regular way.
constexpr int kSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// PC colour number to the terminal's (ANSI) colour number.
constexpr short kAnsiColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kBrightBit = 0x08;

enum class Palette { None, Eight, Sixteen };

struct TerminalState {
    bool open = false;
    bool suspended = false;
    bool inputClosed = false;
    termios savedModes{};
    bool haveModes = false;
    SCREEN* screen = nullptr;
    std::string restoreSequence;  // for a signal: leave the alternate screen, cursor, colours
    Palette palette = Palette::None;
    std::vector<uint16_t> shown;  // the cells as drawn; empty: draw everything
    uint8_t shownMode = 0xFF;
    int shownRows = 0;
    bool tooSmall = false;
    int cursorVisibility = -1;
    int cursorRow = -1, cursorColumn = -1;
    HostClock::time_point lastFrame{};
    std::string input;  // bytes read but not yet a whole key
    HostClock::time_point inputSince{};
    BellGate bell;
    std::array<struct sigaction, std::size(kSignals)> previousActions{};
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

void OnFatalSignal(int signal) {
    RestoreTerminalFromSignal();
    // SA_RESETHAND put the default action back: the signal now ends the process.
    raise(signal);
}

void OnResize(int) { resized = 1; }

void InstallSignals() {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &state.previousActions[i]);
    struct sigaction resize {};
    resize.sa_handler = OnResize;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, &state.previousResize);
}

void RemoveSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &state.previousActions[i], nullptr);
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

// ---- colours --------------------------------------------------------------------

// Colour pairs are numbered so that pair 0, the terminal's default, is light
// grey on black: foreground index XOR 7 puts that combination at 0.
short PairFor(int foreground, int background) {
    int colours = state.palette == Palette::Sixteen ? 16 : 8;
    return short(background * colours + (foreground ^ 7));
}

void SetUpColours() {
    state.palette = Palette::None;
    if (!has_colors() || start_color() != OK) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 128)
        state.palette = Palette::Sixteen;
    else if (COLOR_PAIRS >= 64)
        state.palette = Palette::Eight;
    else
        return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    int colours = state.palette == Palette::Sixteen ? 16 : 8;
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < colours; ++foreground) {
            short pair = PairFor(foreground, background);
            if (pair == 0) continue;
            short terminalForeground = short(kAnsiColour[foreground & 7] + (foreground & kBrightBit));
            init_pair(pair, terminalForeground, kAnsiColour[background]);
        }
    }
}

struct Style {
    attr_t attributes = A_NORMAL;
    short pair = 0;
    bool invisible = false;
};

// The monochrome adapter's attributes: normal, bright, underline, reverse, none.
Style MonochromeStyle(uint8_t attribute) {
    Style style;
    if (attribute & kBrightBit) style.attributes |= A_BOLD;
    if (attribute & kBlinkBit) style.attributes |= A_BLINK;
    uint8_t colours = attribute & 0x77;
    if (colours == 0x00) style.invisible = true;
    else if (colours == 0x70) style.attributes |= A_REVERSE;
    else if (colours == 0x01) style.attributes |= A_UNDERLINE;
    return style;
}

Style ColourStyle(uint8_t attribute) {
    Style style;
    int foreground = attribute & 0x0F, background = attribute >> 4 & 0x07;
    if (attribute & kBlinkBit) style.attributes |= A_BLINK;
    switch (state.palette) {
        case Palette::Sixteen: style.pair = PairFor(foreground, background); break;
        case Palette::Eight:
            style.pair = PairFor(foreground & 7, background);
            if (foreground & kBrightBit) style.attributes |= A_BOLD;
            break;
        case Palette::None:
            if (foreground & kBrightBit) style.attributes |= A_BOLD;
            if (background != 0) style.attributes |= A_REVERSE;
            break;
    }
    return style;
}

Style StyleFor(uint8_t attribute) {
    return video::IsMonochrome() ? MonochromeStyle(attribute) : ColourStyle(attribute);
}

// ---- drawing --------------------------------------------------------------------

void DrawCell(int row, int column, uint16_t cell) {
    Style style = StyleFor(uint8_t(cell >> 8));
    uint8_t character = style.invisible ? ' ' : uint8_t(cell);
    // NUL and FFh show blank, as on the PC; a plain space is safer than U+00A0.
    if (character == 0xFF) character = ' ';
    wchar_t glyph[2] = {wchar_t(Cp437ToUnicode(character)), 0};
    cchar_t drawn;
    setcchar(&drawn, glyph, style.attributes, style.pair, nullptr);
    mvadd_wch(row, column, &drawn);
}

void ForgetPicture() {
    state.shown.clear();
    state.cursorVisibility = -1;
    state.cursorRow = state.cursorColumn = -1;
}

void TakeNewSize() {
    resized = 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row && size.ws_col) resizeterm(size.ws_row, size.ws_col);
    erase();
    ForgetPicture();
}

bool ShowNoticeIfTooSmall(int rows, int columns) {
    if (LINES >= rows && COLS >= columns) {
        if (state.tooSmall) {
            erase();
            ForgetPicture();
        }
        state.tooSmall = false;
        return false;
    }
    if (state.tooSmall) return true;
    state.tooSmall = true;
    erase();
    std::string notice = "The PC screen needs " + std::to_string(columns) + "x" + std::to_string(rows) +
                         "; this terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES) + ".";
    curs_set(0);
    mvaddnstr(0, 0, notice.c_str(), COLS);
    refresh();
    return true;
}

bool DrawCursor() {
    bool inside = video::CursorRow() < video::Rows() && video::CursorColumn() < video::Columns();
    // A tall cursor (a block) shows as the terminal's very visible cursor.
    int visibility = !inside || !video::CursorVisible() ? 0
                     : video::CursorEndLine() - video::CursorStartLine() >= video::CharacterHeight() / 2 ? 2
                                                                                                       : 1;
    bool changed = visibility != state.cursorVisibility || video::CursorRow() != state.cursorRow ||
                   video::CursorColumn() != state.cursorColumn;
    if (!changed) return false;
    if (visibility != state.cursorVisibility) curs_set(visibility);
    state.cursorVisibility = visibility;
    state.cursorRow = video::CursorRow();
    state.cursorColumn = video::CursorColumn();
    if (inside) move(state.cursorRow, state.cursorColumn);
    return true;
}

void RingBellForNewTones() {
    if (state.bell.Update(speaker::ToneStarts(), speaker::Sounding(), HostClock::now())) beep();
}

void DrawFrame() {
    if (!state.open || state.suspended) return;
    state.lastFrame = HostClock::now();
    RingBellForNewTones();
    if (resized) TakeNewSize();
    int rows = video::Rows(), columns = video::Columns();
    if (ShowNoticeIfTooSmall(rows, columns)) return;
    if (video::Mode() != state.shownMode || rows != state.shownRows) {
        erase();
        ForgetPicture();
        state.shownMode = video::Mode();
        state.shownRows = rows;
    }
    bool everything = state.shown.empty();
    if (everything) state.shown.assign(size_t(rows * columns), 0);
    bool changed = everything;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            uint16_t cell = video::Cell(row, column);
            uint16_t& shown = state.shown[size_t(row * columns + column)];
            if (!everything && cell == shown) continue;
            DrawCell(row, column, cell);
            shown = cell;
            changed = true;
        }
    }
    bool cursorMoved = DrawCursor();
    if (changed && !cursorMoved && state.cursorRow >= 0) move(state.cursorRow, state.cursorColumn);
    if (changed || cursorMoved) refresh();
}

bool BlankCell(uint16_t cell) {
    uint8_t character = uint8_t(cell), attribute = uint8_t(cell >> 8);
    bool blankGlyph = character == ' ' || character == 0 || character == 0xFF;
    return blankGlyph && (attribute >> 4 & 0x07) == 0;
}

// The rows up to the last one with anything to see.
int DrawnRows() {
    for (int row = video::Rows(); row > 0; --row)
        for (int column = 0; column < video::Columns(); ++column)
            if (!BlankCell(video::Cell(row - 1, column))) return row;
    return 0;
}

// The last picture, written to the terminal after ncurses has left it, so it
// stays there as the PC's screen stays lit after a program ends; the shell's
// prompt follows its last drawn row.
void WritePictureBack() {
    if (state.tooSmall) return;
    std::string text;
    int lastAttribute = -1;
    for (int row = 0; row < DrawnRows(); ++row) {
        for (int column = 0; column < video::Columns(); ++column) {
            uint16_t cell = video::Cell(row, column);
            uint8_t attribute = uint8_t(cell >> 8);
            if (attribute != lastAttribute) {
                int foreground = attribute & 0x0F, background = attribute >> 4 & 0x07;
                text += "\x1b[0;" + std::to_string(30 + kAnsiColour[foreground & 7]) + ";" +
                        std::to_string(40 + kAnsiColour[background]);
                if (foreground & kBrightBit) text += ";1";
                if (attribute & kBlinkBit) text += ";5";
                text += "m";
                lastAttribute = attribute;
            }
            uint8_t character = uint8_t(cell);
            text += Cp437ToUtf8(character == 0xFF ? ' ' : character);
        }
        text += "\x1b[0m\r\n";
        lastAttribute = -1;
    }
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
    if (ioctl(STDIN_FILENO, TIOCLINUX, &request) != 0) return keyboard::kNoModifier;
    uint8_t held = uint8_t(request);
    uint8_t modifiers = keyboard::kNoModifier;
    if (held & (1 << KG_SHIFT)) modifiers |= keyboard::kShiftModifier;
    if (held & (1 << KG_CTRL)) modifiers |= keyboard::kCtrlModifier;
    if (held & (1 << KG_ALT)) modifiers |= keyboard::kAltModifier;
    return modifiers;
}

void DeliverKeys() {
    if (state.input.empty()) return;
    InputEnd end = HostClock::now() - state.inputSince >= kEscapeWait ? InputEnd::Final : InputEnd::More;
    for (const keyboard::Key& key : DecodeKeys(state.input, end, ConsoleHeldModifiers())) keyboard::TypeKey(key);
    if (!state.input.empty() && end == InputEnd::More) return;
    state.inputSince = HostClock::now();
}

// The terminal as one of the machine's host sources, and, while a cut-short
// sequence waits, as a deadline so the idle machine looks again soon.
class TerminalSource : public ::host::EventSource, public TimedDevice {
public:
    void AddWaits(::host::WaitList& waits) override {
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
        return state.input.empty() || state.suspended ? UINT64_MAX : clock::NowUs() + kEscapePollUs;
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
    SetUpColours();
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

std::string OpenTerminal() {
    if (state.open) {
        ::host::AddEventSource(&source);
        AddTimedDevice(&source);
        return "";
    }
    if (!isatty(STDOUT_FILENO)) return "PC_CONSOLE=terminal: standard output is not a terminal";
    ChooseUtf8Locale();
    state = TerminalState{};
    if (!StartCurses()) return "PC_CONSOLE=terminal: the terminal type (TERM) is unknown";
    state.open = true;
    // Tones from before the terminal opened are not rung.
    state.bell.Update(speaker::ToneStarts(), false, HostClock::time_point{});
    static bool exitHookInstalled = false;
    if (!exitHookInstalled) std::atexit(RestoreAtExit);
    exitHookInstalled = true;
    ::host::AddEventSource(&source);
    AddTimedDevice(&source);
    DrawFrame();
    return "";
}

void CloseTerminal() {
    if (!state.open) return;
    ::host::RemoveEventSource(&source);
    RemoveTimedDevice(&source);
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
    ForgetPicture();
    state.tooSmall = false;
    if (resized) TakeNewSize();
    DrawFrame();
}

bool TerminalOpen() { return state.open; }

}  // namespace pc::host
