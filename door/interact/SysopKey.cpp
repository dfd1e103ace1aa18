#include "door/interact/SysopKey.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "comm/Timers.h"
#include "door/core/CallerRecord.h"
#include "door/core/DoorExit.h"
#include "door/core/DoorInit.h"
#include "door/core/DoorOutput.h"
#include "door/interact/Chat.h"
#include "door/interact/FileDisplay.h"
#include "door/interact/FilePrompt.h"
#include "door/interact/JumpToDos.h"
#include "door/interact/KeyCodes.h"
#include "door/interact/ScreenLines.h"
#include "door/interact/StatusBar.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"
#include "support/runtime/Termination.h"

namespace door {
namespace {

namespace info = doorinfo;
namespace console = support::console;

constexpr int kHighestLevel = 255;
constexpr int kLevelStep = 5;
constexpr int kMostMinutes = 999;
constexpr unsigned kClickHertz = 200;
constexpr uint16_t kClickMs = 5;
constexpr unsigned kSweepLowHertz = 2000, kSweepHighHertz = 4000;
constexpr uint16_t kSweepStepMs = 1;
constexpr char kBell[] = "\a";
constexpr uint8_t kWhite = 15, kBlack = 0;
constexpr int kCountdownFrom = 5;
constexpr uint16_t kCountdownStepMs = 200;
constexpr int kFewestGarbage = 8, kMostGarbage = 22;
constexpr int kFirstGarbage = 33, kLastGarbage = 254;

enum class Shift { Any, Held };
enum class Outcome { Consumed, PassedOn };

struct HotKey {
    uint8_t key;
    Shift shift;
    Outcome (*action)(uint8_t& key);
};

std::optional<std::minstd_rand> garbageSource;

// ---- what the sysop hears --------------------------------------------------------

void Click() {
    console::ToneOn(kClickHertz);
    comm::DelayMs(kClickMs);
    console::ToneOff();
}

enum class Sweep { Down, Up };

// Every hertz between the two ends, a millisecond each.
void SweepTone(Sweep direction) {
    for (unsigned step = 0; step <= kSweepHighHertz - kSweepLowHertz; ++step) {
        console::ToneOn(direction == Sweep::Down ? kSweepHighHertz - step : kSweepLowHertz + step);
        comm::DelayMs(kSweepStepMs);
    }
    console::ToneOff();
}

// ---- the caller's record ---------------------------------------------------------

bool FlagSet(info::Byte flag) { return Caller().DoorInfo.Get(flag) != 0; }
void Toggle(info::Byte flag) { Caller().DoorInfo.Set(flag, uint8_t(FlagSet(flag) ? 0 : 1)); }

Outcome ToggleVip(uint8_t&) {
    Toggle(info::kVipFlag);
    UpdateVipMarker();
    Click();
    return Outcome::Consumed;
}

Outcome ToggleKill(uint8_t&) {
    // Down when the mark goes on, up when it comes off.
    SweepTone(FlagSet(info::kKillFlag) ? Sweep::Up : Sweep::Down);
    Toggle(info::kKillFlag);
    UpdateKillMarker();
    return Outcome::Consumed;
}

// A level that has left 0-255 (as the board may store one) comes back as 0.
Outcome ChangeLevel(int by) {
    int level = Caller().DoorInfo.Get(info::kSecurityLevel) + by;
    if (level > kHighestLevel) level = by > 0 ? kHighestLevel : 0;
    if (level < 0) level = 0;
    Caller().DoorInfo.Set(info::kSecurityLevel, uint16_t(level));
    UpdateSecurityLevel();
    Click();
    return Outcome::Consumed;
}

Outcome ChangeMinutes(int by) {
    int16_t& minutes = Caller().MinutesLeftAtStart;
    minutes = int16_t(std::clamp(minutes + by, 0, kMostMinutes));
    UpdateMinutesLeft();
    Click();
    return Outcome::Consumed;
}

Outcome RaiseLevel(uint8_t&) { return ChangeLevel(kLevelStep); }
Outcome LowerLevel(uint8_t&) { return ChangeLevel(-kLevelStep); }
Outcome AddMinute(uint8_t&) { return ChangeMinutes(1); }
Outcome TakeMinute(uint8_t&) { return ChangeMinutes(-1); }
Outcome AddFiveMinutes(uint8_t&) { return ChangeMinutes(5); }
Outcome TakeFiveMinutes(uint8_t&) { return ChangeMinutes(-5); }

// ---- the screens -----------------------------------------------------------------

Outcome RingBell(uint8_t&) {
    DoorWrite(kBell);
    return Outcome::Consumed;
}

Outcome SwitchScreenLines(uint8_t&) {
    ToggleScreenLines();
    return Outcome::Consumed;
}

Outcome ClearScreens(uint8_t&) {
    DoorClearScreen();
    return Outcome::Consumed;
}

Outcome StartChat(uint8_t& key) {
    Chat(key);
    return Outcome::Consumed;
}

Outcome SendGarbage(uint8_t&) {
    if (!garbageSource) garbageSource.emplace(uint32_t(comm::TickCount()));
    std::uniform_int_distribution<int> count(kFewestGarbage, kMostGarbage), code(kFirstGarbage, kLastGarbage);
    for (int left = count(*garbageSource); left > 0; --left) {
        char character = char(code(*garbageSource));
        DoorWrite(std::string_view(&character, 1));
    }
    return Outcome::Consumed;
}

Outcome TypeFile(uint8_t&) {
    ShowFileNamedBySysop();
    return Outcome::Consumed;
}

// ---- the ways out ----------------------------------------------------------------

// Back to the board with the call kept: no hang-up.
Outcome ThrowOut(uint8_t&) {
    DoorSetColours(kWhite, kBlack);
    DoorClearScreen();
    DoorWriteLine(kBell);
    DoorWriteLine("The Sysop is throwing you out of the door!");
    DoorWriteLine("Standby as control returns to " + Caller().BoardConfig.Get(boardconfig::kBoardName));
    for (int count = kCountdownFrom; count >= 1; --count) {
        DoorWrite(std::to_string(count) + " ");
        comm::DelayMs(kCountdownStepMs);
    }
    DoorWrite("Poff!");
    support::runtime::Halt(kLevelBadArgument);
}

Outcome HangUp(uint8_t&) { HangUpAndExit(); }

// The level of 0 reaches the board through the door file written back at exit.
Outcome LockOut(uint8_t&) {
    Caller().DoorInfo.Set(info::kSecurityLevel, 0);
    ShowFile(Caller().BoardConfig.Get(boardconfig::kDisplayPath) + "LOCKOUT", MorePrompts::No);
    HangUpAndExit();
}

Outcome ShellToDos(uint8_t&) {
    JumpToDos();
    return Outcome::Consumed;
}

// Tested top to bottom; the first row that matches acts.
const HotKey kHotKeys[] = {
    {keys::kIns, Shift::Held, ToggleVip},
    {keys::kDel, Shift::Held, ToggleKill},
    {keys::kHome, Shift::Held, RingBell},
    {keys::kEnd, Shift::Held, SwitchScreenLines},
    {keys::kPgUp, Shift::Held, RaiseLevel},
    {keys::kPgDn, Shift::Held, LowerLevel},
    {keys::kUp, Shift::Held, AddMinute},
    {keys::kDown, Shift::Held, TakeMinute},
    {keys::kRight, Shift::Held, AddFiveMinutes},
    {keys::kLeft, Shift::Held, TakeFiveMinutes},
    {keys::kAltC, Shift::Any, StartChat},
    {keys::kAltQ, Shift::Any, ThrowOut},
    {keys::kAltH, Shift::Any, HangUp},
    {keys::kAltG, Shift::Any, SendGarbage},
    {keys::kAltT, Shift::Any, TypeFile},
    {keys::kAltS, Shift::Any, ClearScreens},
    {keys::kAltJ, Shift::Any, ShellToDos},
    {keys::kAltL, Shift::Any, LockOut},
};

bool Matches(const HotKey& hotKey, uint8_t key) {
    return hotKey.key == key && (hotKey.shift == Shift::Any || support::ansi::ShiftHeld());
}

}  // namespace

bool SysopKey(uint8_t& key) {
    if (key >= keys::kF1 && key <= keys::kF10) {
        ShowStatusPage(uint8_t(key - keys::kF1 + 1));
        return true;
    }
    for (const HotKey& hotKey : kHotKeys) {
        if (Matches(hotKey, key)) return hotKey.action(key) == Outcome::Consumed;
    }
    return false;
}

void ResetSysopKeys() {
    garbageSource.reset();
    ResetScreenLines();
}

}  // namespace door
