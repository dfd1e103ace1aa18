#include "door/core/DoorOutput.h"

#include <algorithm>
#include <string>

#include "comm/Port.h"
#include "comm/PortOperations.h"
#include "door/core/DoorExit.h"
#include "door/core/DoorOptions.h"
#include "door/core/KitState.h"
#include "door/interact/ColourCodes.h"
#include "door/interact/Macros.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/machine/Machine.h"
#include "pc/dos/Loader.h"
#include "pc/machine/Memory.h"
#include "support/ansi/AnsiColours.h"
#include "support/ansi/AnsiEmulator.h"
#include "support/console/Console.h"
#include "support/format/Format.h"
#include "support/runtime/StandardError.h"
#include "support/runtime/Termination.h"
#include "support/text/ShortString.h"

namespace door {
namespace {

constexpr char kBell = 7;
constexpr char kLineEnd[] = "\r\n";
constexpr uint8_t kSystemServicesVector = 0x15;
constexpr uint8_t kMultiplexVector = 0x2F;
constexpr uint16_t kReleaseTimeSlice = 0x1000;
constexpr uint16_t kMultitaskerIdle = 0x1680;
constexpr uint8_t kEventWait = 0x83;  // int 15h AH: the AT BIOS's event wait
constexpr uint8_t kSetEventWait = 0x00, kCancelEventWait = 0x01;
constexpr uint8_t kEventPosted = 0x80;  // bit 7 of the flag byte: the time is up
// The event wait's flag byte, in the door's data segment.
constexpr uint16_t kEventWaitFlagOffset = 0x1300;
constexpr uint8_t kBackgroundBase = 40;

pc::FarPtr EventWaitFlag() { return {pc::dos::LoadedImage().data, kEventWaitFlagOffset}; }

// The caller's side of the kit: a remote door with its port open.
bool Remote() { return !Options().Local && Kit().port != nullptr; }

void SendRemote(std::string_view text) {
    if (!Remote()) return;
    for (char character : text) DoorSendChar(uint8_t(character));
}

// Both halves of a write, after expansion.
void Deliver(std::string_view text) {
    if (Options().Quiet && text.find(kBell) != std::string_view::npos) {
        std::string without(text);
        std::erase(without, kBell);
        Deliver(without);
        return;
    }
    support::ansi::AnsiEmulatorWrite(text);
    SendRemote(text);
}

// A write is a door text, cut at its length. Most have nothing to expand (a
// file shown a character at a time, plain prompts) and go out as they are.
// One pass looks for both markers: a search per marker costs more than the
// one character most writes hold.
bool HasCodes(std::string_view text) {
    const ExpansionSwitches& switches = Expansions();
    bool pipes = switches.PipeCodesEnabled;
    bool ats = switches.MacrosEnabled || switches.AtXCodesEnabled;
    return std::ranges::any_of(text, [pipes, ats](char c) { return (pipes && c == '|') || (ats && c == '@'); });
}

support::Text Expanded(std::string_view original) {
    support::Text text(original);
    const ExpansionSwitches& switches = Expansions();
    if (switches.PipeCodesEnabled && text.Find('|') != std::string::npos) ExpandPipeCodes(text);
    if (switches.MacrosEnabled && text.Find('@') != std::string::npos) ExpandMacros(text);
    if (switches.AtXCodesEnabled && text.Find('@') != std::string::npos) ExpandAtXCodes(text);
    return text;
}

void DeliverExpanded(std::string_view text) {
    std::string_view cut = text.substr(0, support::Text::kMax);
    if (HasCodes(cut))
        Deliver(Expanded(cut).View());
    else
        Deliver(cut);
}

std::string Decimal(int32_t value) { return support::FormatNumber(value, 0).Str(); }

std::string TwoDigits(uint8_t value) { return std::string(value < 10 ? "0" : "") + Decimal(value); }

}  // namespace

void CheckCarrier() {
    if (!Options().CarrierCheck || Kit().port == nullptr) return;
    if (!comm::CarrierPresent(*Kit().port)) EndForLostCarrier();
}

void EndForLostCarrier() {
    support::console::Write(kNoCarrierMessage);
    support::console::Write(kLineEnd);
    support::runtime::WriteLineToStandardErrorApart(kNoCarrierMessage);
    support::runtime::Halt(kNoCarrierLevel);
}

void DoorWrite(std::string_view text) {
    CheckCarrier();
    DeliverExpanded(text);
}

void DoorWriteLine(std::string_view text) {
    CheckCarrier();
    support::Text expanded = Expanded(text);
    expanded += kLineEnd;
    Deliver(expanded.View());
}

void DoorWriteVerbatim(std::string_view text) {
    CheckCarrier();
    Deliver(text.substr(0, support::Text::kMax));
}

void DoorNewLine() { DoorWrite(kLineEnd); }
// A BBS terminal homes the cursor on a clear, as ANSI.SYS does; a VT100-style
// one (a plain telnet client in xterm) leaves it where it was, and everything
// drawn after the clear would stand lower than the sysop's picture.
void DoorClearScreen() { DoorWrite(kClearScreen); }
void DoorSaveCursor() { DoorWrite("\x1b[s"); }
void DoorRestoreCursor() { DoorWrite("\x1b[u"); }

void DoorGotoXY(uint8_t column, uint8_t row) {
    DoorWrite("\x1b[" + Decimal(row) + ";" + Decimal(column) + "H");
}

void DoorSetForeground(uint8_t colour) {
    if (Options().Ansi) DoorWrite(support::ansi::AnsiForeground(colour) + "m");
}

void DoorSetBackground(uint8_t colour) {
    if (Options().Ansi) DoorWrite(support::ansi::AnsiBackground(colour) + "m");
}

void DoorSetColours(uint8_t foreground, uint8_t background) {
    if (!Options().Ansi) return;
    bool& pipeCodes = Expansions().PipeCodesEnabled;
    bool saved = pipeCodes;
    pipeCodes = true;
    DoorWrite("|" + TwoDigits(foreground) + "|" + TwoDigits(uint8_t(kBackgroundBase + background)));
    pipeCodes = saved;
}

// A caller who hangs up while flow control holds the line would leave this
// waiting for room for ever: without carrier the door ends as it would at the
// next write, or, with carrier checking off, the character has no one to reach.
void DoorSendChar(uint8_t character) {
    comm::PortRecord& port = *Kit().port;
    // A caller who stopped reading must not keep the door from its stop.
    while (!comm::RoomToSend(port)) {
        if (!comm::CarrierPresent(port)) {
            if (Options().CarrierCheck) EndForLostCarrier();
            return;
        }
        YieldTimeSlice();
        EndOnStopRequest();
    }
    comm::SendChar(port, character);
}

namespace {

void ReleaseToSystemServices() {
    pc::Registers pause;
    pause.ax = kReleaseTimeSlice;
    pc::Intr(kSystemServicesVector, pause);
}

void ReleaseToMultitasker() {
    pc::Registers release;
    release.ax = kMultitaskerIdle;
    pc::Intr(kMultiplexVector, release);
}

}  // namespace

void YieldTimeSlice() {
    ReleaseToSystemServices();
    ReleaseToMultitasker();
}

// Once the event is posted the wait is over: the second release would give
// the slice up again with nothing left due.
void YieldTimeSliceFor(uint32_t microseconds) {
    pc::Registers wait;
    wait.SetAh(kEventWait);
    wait.SetAl(kSetEventWait);
    wait.cx = uint16_t(microseconds >> 16);
    wait.dx = uint16_t(microseconds);
    pc::FarPtr flag = EventWaitFlag();
    pc::PokeByte(flag, 0);
    wait.es = flag.segment;
    wait.bx = flag.offset;
    pc::Intr(kSystemServicesVector, wait);
    ReleaseToSystemServices();
    if (!(pc::PeekByte(flag) & kEventPosted)) ReleaseToMultitasker();
    pc::Registers cancel;
    cancel.SetAh(kEventWait);
    cancel.SetAl(kCancelEventWait);
    pc::Intr(kSystemServicesVector, cancel);
}

void PurgeInput() {
    pc::DisableInterrupts();
    pc::PokeWord(pc::bda::At(pc::bda::kKeyboardHead), pc::PeekWord(pc::bda::At(pc::bda::kKeyboardTail)));
    pc::EnableInterrupts();
    if (Remote()) comm::PortFlushInput(*Kit().port);
}

void PurgeOutput() {
    if (Remote()) comm::PortFlushOutput(*Kit().port);
}

void PurgeBoth() {
    PurgeOutput();
    PurgeInput();
}

}  // namespace door
