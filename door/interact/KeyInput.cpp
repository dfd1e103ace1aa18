#include "door/interact/KeyInput.h"

#include "comm/CommStatus.h"
#include "comm/Port.h"
#include "comm/PortOperations.h"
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
constexpr char kSequenceIntroducer = '[';
constexpr uint8_t kCaseBit = 0x20;

bool lastKeyRemote = false;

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

// The final letter of ESC "[" x, in either case.
uint8_t CursorSequenceKey(uint8_t last) {
    switch (last | kCaseBit) {
        case 'a': return keys::kUp;     // CUU
        case 'b': return keys::kDown;   // CUD
        case 'c': return keys::kRight;  // CUF
        case 'd': return keys::kLeft;   // CUB
        case 'h': return keys::kHome;
        case 'k': return keys::kEnd;
        default: return last;
    }
}

// A lone Esc from the caller, or the start of a terminal sequence: the rest of
// a sequence follows at once, so a short bounded look decides.
uint8_t AfterRemoteEsc() {
    bool following = false;
    for (int poll = 0; poll < kSequencePolls && !following; ++poll) following = KeyWaiting();
    if (!following) return keys::kEsc;
    uint8_t next = WaitKey();
    if (next != kSequenceIntroducer) return next;
    return CursorSequenceKey(WaitKey());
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

}  // namespace

uint8_t ReadLocalKey() {
    uint8_t character = support::console::ReadKey();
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
        bool localKey = support::console::KeyPressed();
        if (localKey) {
            pending = ReadLocalKey();
            lastKeyRemote = false;
            if (SysopKey(pending)) {
                StartWait(pending);
                continue;
            }
        }
        if (!localKey && Remote() && comm::CharWaiting(*Kit().port)) pending = ReadRemoteKey();
        YieldTimeSlice();
        WatchdogChecks();
        if (pending != keys::kNone) return pending;
    }
}

uint8_t GetKey() {
    uint8_t key = WaitKey();
    if (lastKeyRemote && key == keys::kEsc) key = AfterRemoteEsc();
    DiscardTypeAhead();
    return key;
}

bool LastKeyRemote() { return lastKeyRemote; }
void ResetKeyInput() { lastKeyRemote = false; }

}  // namespace door
