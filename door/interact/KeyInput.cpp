#include "door/interact/KeyInput.h"

#include <algorithm>
#include <optional>

#include "comm/CommStatus.h"
#include "comm/Port.h"
#include "comm/PortOperations.h"
#include "comm/Timers.h"
#include "door/core/DoorExit.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/core/KitState.h"
#include "door/interact/KeyCodes.h"
#include "door/interact/SysopKey.h"
#include "door/interact/Watchdog.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "support/console/Console.h"

namespace door {
namespace {

constexpr uint8_t kExtendedKey = 0;
constexpr uint8_t kExtendedBase = 0x80;
constexpr int kSequencePolls = 2000;
constexpr uint8_t kControlSequenceIntroducer = '[';  // ESC "[": CSI
constexpr uint8_t kSingleShiftThree = 'O';           // ESC "O": SS3, the application keypad
constexpr uint8_t kEditingFinal = '~';
constexpr uint8_t kLinuxFunctionKey = '[';
constexpr uint8_t kDelete = 0x7F;
constexpr uint8_t kCaseBit = 0x20;

bool lastKeyRemote = false;
KeyKind lastKeyKind = KeyKind::Character;

bool Remote() { return !Options().Local && Kit().port != nullptr; }

// Scan codes whose key code is the scan code plus 80h: Alt letters and digits,
// F1-F10, the cursor and editing keys, and 4Fh to 7Fh.
bool TakesExtendedBase(uint8_t scan) {
    return scan == 0x0F || (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
           (scan >= 0x2C && scan <= 0x32) || (scan >= 0x3B && scan <= 0x44) || (scan >= 0x47 && scan <= 0x49) ||
           scan == 0x4B || scan == 0x4D || (scan >= 0x4F && scan <= 0x7F);
}

uint8_t ExtendedKeyCode(uint8_t scan) {
    constexpr uint8_t kShiftedFirst = 0x80, kShiftedLast = 0x8C, kShiftedStep = 6;
    if (TakesExtendedBase(scan)) return uint8_t(scan + kExtendedBase);
    if (scan >= kShiftedFirst && scan <= kShiftedLast) return uint8_t(scan + kShiftedStep);
    return scan;
}

// A key as the kit's code and what it stands for: Extended is a cursor,
// editing or function key, never a character typed as text.
struct Keystroke {
    uint8_t code = keys::kNone;
    KeyKind kind = KeyKind::Character;
};

// The final letter of ESC "[" x or ESC "O" x, in either case; the parameters
// (xterm's modifiers, as in ESC "[1;2C") change nothing.
std::optional<uint8_t> LetterKey(uint8_t final) {
    switch (final | kCaseBit) {
        case 'a': return keys::kUp;     // CUU
        case 'b': return keys::kDown;   // CUD
        case 'c': return keys::kRight;  // CUF
        case 'd': return keys::kLeft;   // CUB
        case 'h': return keys::kHome;
        case 'f':                       // xterm's End
        case 'k': return keys::kEnd;
        default: return std::nullopt;
    }
}

// ESC "[" n "~", the VT220's editing keypad.
std::optional<uint8_t> EditingKey(int number) {
    switch (number) {
        case 1:
        case 7: return keys::kHome;
        case 2: return keys::kIns;
        case 3: return keys::kDel;
        case 4:
        case 8: return keys::kEnd;
        case 5: return keys::kPgUp;
        case 6: return keys::kPgDn;
        default: return std::nullopt;
    }
}

// ECMA-48 5.4: parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh, a final byte 40h-7Eh.
bool InsideSequence(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool FinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool Digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

// A key's sequence holds only digits and ";". Anything else (a private
// marker, an intermediate byte) is a terminal's report, such as its answer to
// a device-attributes query, and names no key.
struct SequenceParameters {
    static constexpr int kLargest = 9999;
    int first = 0;  // the first number, 0 when absent
    bool inFirst = true;
    bool keyLike = true;

    void Take(uint8_t byte) {
        if (byte == ';') inFirst = false;
        else if (!Digit(byte)) keyLike = false;
        else if (inFirst) first = std::min(first * 10 + (byte - '0'), kLargest);
    }
};

std::optional<uint8_t> SequenceKeyCode(const SequenceParameters& parameters, uint8_t final) {
    if (!parameters.keyLike) return std::nullopt;
    return final == kEditingFinal ? EditingKey(parameters.first) : LetterKey(final);
}

// The rest of a sequence after its introducer. One that names no key is dropped
// whole; a byte that cannot be part of a sequence breaks it off and is the key.
std::optional<Keystroke> SequenceKey() {
    SequenceParameters parameters;
    for (;;) {
        uint8_t byte = WaitKey();
        if (InsideSequence(byte)) {
            parameters.Take(byte);
            continue;
        }
        if (!FinalByte(byte)) return Keystroke{byte, KeyKind::Character};
        if (byte == kLinuxFunctionKey) {
            WaitKey();  // the Linux console's F1-F5, ESC "[[" A-E: no key of the kit's
            return std::nullopt;
        }
        std::optional<uint8_t> key = SequenceKeyCode(parameters, byte);
        if (!key) return std::nullopt;
        return Keystroke{*key, KeyKind::Extended};
    }
}

// A lone Esc from the caller, or the start of a terminal sequence: the rest of
// a sequence follows soon, so a short bounded look decides. An I/O delay
// between polls makes the look last as long on any machine, long enough for
// the rest of a sequence that a slow link sent apart.
std::optional<Keystroke> AfterRemoteEsc() {
    bool following = false;
    for (int poll = 0; poll < kSequencePolls && !following; ++poll) {
        following = KeyWaiting();
        if (!following) comm::IoDelay();
    }
    if (!following) return Keystroke{keys::kEsc, KeyKind::Character};
    uint8_t next = WaitKey();
    if (next == kControlSequenceIntroducer || next == kSingleShiftThree) return SequenceKey();
    return Keystroke{next, KeyKind::Character};
}

// Interrupts off: the keyboard interrupt writes the same pointers.
void DiscardTypeAhead() {
    pc::DisableInterrupts();
    pc::PokeWord(pc::bda::At(pc::bda::kKeyboardHead), pc::PeekWord(pc::bda::At(pc::bda::kKeyboardTail)));
    pc::EnableInterrupts();
}

void StartWait(uint8_t& pending) {
    pending = keys::kNone;
    lastKeyRemote = true;
    StartInactivityPeriod();
}

enum class LocalKey { None, Pending, HotKey };

// A local key goes to the sysop's hot keys first; one they take is gone.
LocalKey TakeLocalKey(uint8_t& pending) {
    if (!support::console::KeyPressed()) return LocalKey::None;
    pending = ReadLocalKey();
    lastKeyRemote = false;
    return SysopKey(pending) ? LocalKey::HotKey : LocalKey::Pending;
}

void TakeRemoteKey(uint8_t& pending) {
    if (Remote() && comm::CharWaiting(*Kit().port)) pending = ReadRemoteKey();
}

}  // namespace

uint8_t ReadLocalKey() {
    uint8_t character = support::console::ReadKey();
    lastKeyKind = character == kExtendedKey ? KeyKind::Extended : KeyKind::Character;
    if (character != kExtendedKey) return character;
    return ExtendedKeyCode(support::console::ReadKey());
}

uint8_t ReadRemoteKey() {
    comm::PortRecord& port = *Kit().port;
    uint8_t character = 0;
    comm::TakeChar(port, character);
    if (comm::GetCommStatus() != comm::kSuccess) comm::PortFlushInput(port);
    return character;
}

bool KeyWaiting() {
    if (support::console::KeyPressed()) return true;
    return Remote() && comm::CharWaiting(*Kit().port);
}

uint8_t WaitKey() {
    uint8_t pending = keys::kNone;
    StartWait(pending);
    for (;;) {
        CheckCarrier();
        EndOnStopRequest();
        LocalKey local = TakeLocalKey(pending);
        if (local == LocalKey::HotKey) {
            StartWait(pending);  // a hot key counts as activity
            continue;
        }
        if (local == LocalKey::None) TakeRemoteKey(pending);
        YieldTimeSliceFor(UsUntilWatchdogDue());
        WatchdogChecks();
        if (pending != keys::kNone) return pending;
    }
}

uint8_t GetKey() {
    std::optional<Keystroke> key;
    while (!key) {
        uint8_t code = WaitKey();
        if (!lastKeyRemote) key = Keystroke{code, lastKeyKind};
        else if (code == keys::kEsc) key = AfterRemoteEsc();
        else if (code == kDelete) key = Keystroke{keys::kBackspace, KeyKind::Character};  // most terminals' Backspace
        else key = Keystroke{code, KeyKind::Character};
    }
    lastKeyKind = key->kind;
    DiscardTypeAhead();
    return key->code;
}

bool LastKeyRemote() { return lastKeyRemote; }
KeyKind LastKeyKind() { return lastKeyKind; }
void ResetKeyInput() {
    lastKeyRemote = false;
    lastKeyKind = KeyKind::Character;
}

}  // namespace door
