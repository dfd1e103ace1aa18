#include "door/core/DoorInit.h"

#include <string>

#include "comm/CommStatus.h"
#include "door/core/CallerRecord.h"
#include "door/core/DoorExit.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorPort.h"
#include "door/core/HostFiles.h"
#include "door/core/KitState.h"
#include "door/core/StatusLines.h"
#include "pc/machine/Machine.h"
#include "support/ansi/AnsiColours.h"
#include "support/console/Console.h"
#include "support/format/Format.h"
#include "support/runtime/Environment.h"
#include "support/runtime/Parameters.h"
#include "support/runtime/StandardError.h"
#include "support/runtime/Termination.h"

namespace door {
namespace {

constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kGetVideoMode = 0x0F;
constexpr uint8_t kMonochromeMode = 7;
constexpr char kLineEnd[] = "\r\n";
constexpr char kBell = 7;
constexpr char kBoxRule = char(0xC4);
constexpr size_t kNodeSwitchLength = 3;
constexpr size_t kHomeDirLength = 79;

enum class Pass { First, Second };

void LocalLine(std::string_view text = "") {
    support::console::Write(text);
    support::console::Write(kLineEnd);
}

uint8_t BiosVideoMode() {
    pc::Registers registers;
    registers.SetAh(kGetVideoMode);
    pc::Intr(kVideoVector, registers);
    return registers.al();
}

[[noreturn]] void ShowHelpScreen() {
    LocalLine();
    LocalLine(" Valid command line switches for all doors written with BRAViO Version 2.67");
    LocalLine();
    LocalLine(" -A  Force no ANSI color switch");
    LocalLine(" -C  Force no carrier checking switch");
    LocalLine(" -D  Force no direct screen writes switch");
    LocalLine(" -L  Force local mode switch");
    LocalLine(" -I  Force internal ansi emulation switch");
    LocalLine(" -N  Node number switch");
    LocalLine(" -T  Time limit override switch");
    LocalLine(" -Q  Local quiet mode switch");
    LocalLine(" -?  This help screen switch");
    LocalLine();
    LocalLine(" " + std::string(78, kBoxRule));
    support::runtime::Halt(kLevelNormal);
}

// "-N" and one digit; a missing digit gives node 0, as any non-digit does.
void TakeNode(const std::string& parameter) {
    if (parameter.size() > kNodeSwitchLength) AbortDoor(kLevelBadNode);
    std::string digit = parameter.size() == kNodeSwitchLength ? parameter.substr(2, 1) : "";
    int16_t value = support::ParseNumber(digit);
    Options().Node = uint8_t(value >= 0 && value <= 9 ? value : 0);
}

void FirstPassSwitch(char letter, const std::string& parameter) {
    switch (letter) {
    case '?': ShowHelpScreen();
    case 'D':
        Options().DirectVideo = false;
        support::console::SetDirectVideo(false);
        break;
    case 'N': TakeNode(parameter); break;
    case 'Q': Options().Quiet = true; break;
    default: break;
    }
}

void SecondPassSwitch(char letter) {
    switch (letter) {
    case 'A': Options().Ansi = false; break;
    case 'C': Options().CarrierCheck = false; break;
    case 'I': Options().InternalAnsi = true; break;
    case 'L': Options().Local = true; break;
    case 'T': Options().EnforceTimeLimit = false; break;
    default: break;
    }
}

void ReadCommandLine(Pass pass) {
    for (int index = 1; index <= support::runtime::ParamCount(); ++index) {
        std::string parameter = support::runtime::ParamStr(index);
        if (parameter.size() < 2 || (parameter[0] != '/' && parameter[0] != '-')) AbortDoor(kLevelBadArgument);
        char letter = support::UpperCaseText(parameter.substr(1, 1))[0];
        if (pass == Pass::First) FirstPassSwitch(letter, parameter);
        else SecondPassSwitch(letter);
    }
}

std::string Foreground(uint8_t colour) { return support::ansi::AnsiForeground(colour) + "m"; }

// Without the board's file the pipe and chat colours would be empty texts.
void DefaultBoardColours() {
    BoardConfig& board = Caller().BoardConfig;
    constexpr uint8_t kPipeDefaults[] = {7, 9, 15, 1};
    for (size_t i = 0; i < boardconfig::kPipeColours.size(); ++i)
        board.Set(boardconfig::kPipeColours[i], Foreground(kPipeDefaults[i]));
    board.Set(boardconfig::kChatColourSysop, Foreground(14));
    board.Set(boardconfig::kChatColourCaller, Foreground(11));
}

// Why the door runs locally, as the sysop can mend it.
std::string LocalReason() {
    const CallerRecord& caller = Caller();
    if (!caller.DoorFileRead) return "there is no usable " + DoorFileName();
    if (!caller.BoardFileRead) return "there is no usable " + BoardFileName();
    if (caller.DoorInfo.Get(doorinfo::kLocalLogin) != 0) return DoorFileName() + " says the caller is local (LocalLogin 1)";
    return "the -L switch asks for local mode";
}

// A caller on a line while the door runs locally gets nothing: the sysop is
// told why, and a door without a sysop at its screen ends as for a port that
// does not open, rather than serve nobody until the inactivity timeout.
void RefuseLocalWithCallerWaiting() {
    uint8_t comPort = ComPortWithCarrier();
    if (comPort == 0) return;
    std::string com = "COM" + support::FormatNumber(comPort, 0).Str();
    TellSysopAboutNodeFiles(com + " has a caller, but the door runs locally: " + LocalReason() + ".");
    if (support::console::SysopTerminalPresent()) return;
    bool fossil = Caller().DoorInfo.Get(doorinfo::kCommType) == doorinfo::kCommTypeFossil;
    PortFailure(uint8_t(fossil ? comm::kNoFossil : comm::kNoUart),
                "Nobody is at the local screen to serve the caller on " + com + ".");
}

}  // namespace

void TakeHomeDir() {
    std::string home = support::runtime::GetEnv("PCEXPRESS");
    if (!home.empty() && home.back() != '\\') home += '\\';
    Caller().HomeDir = home.substr(0, kHomeDirLength);
}

void DoorInit() {
    KitState& kit = Kit();
    kit.PreviousExitProcedure = support::runtime::ExitProc();
    support::runtime::SetExitProc(DoorExitProcedure);
    kit.SavedTextAttr = support::console::TextAttribute();
    kit.SavedVideoMode = BiosVideoMode();
    if (kit.SavedVideoMode == kMonochromeMode) Options().Monochrome = true;
    ReadCommandLine(Pass::First);
    TakeHomeDir();
    ReadHostFiles();
    ReadCommandLine(Pass::Second);
    if (Options().Monochrome) StatusLineColours() = StatusColours{0, 0, 15};
    if (!Caller().DoorFileRead || !Caller().BoardFileRead) {
        Options().Local = true;
        Options().CarrierCheck = false;
    }
    if (Options().Local) {
        Options().CarrierCheck = false;
        RefuseLocalWithCallerWaiting();
    } else if (kit.Ports.open) {
        kit.Ports.open();
    }
    if (!Caller().BoardFileRead) DefaultBoardColours();
}

void AbortDoor(uint8_t code) {
    LocalLine();
    LocalLine("BRAViO 2.67: Abnormal termination.");
    std::string message = code == kLevelBadNode ? "Invalid or missing value in -N:x. \"x\" should be 0..9"
                                                : "Unknown or incorrect argument on command line.";
    LocalLine("ERROR #" + support::FormatNumber(code, 0).Str() + " " + message);
    LocalLine();
    LocalLine("Use /? or -? for help with command line switches...");
    LocalLine();
    support::runtime::Halt(code);
}

void PortFailure(uint8_t code, std::string_view message) {
    support::console::Write(kLineEnd);
    support::console::Write(std::string(message) + kBell);
    support::console::Write(kLineEnd);
    std::string codeLine = "Error code: " + support::FormatNumber(code, 0).Str();
    LocalLine(codeLine);
    support::runtime::WriteLineToStandardErrorApart(message);
    support::runtime::WriteLineToStandardErrorApart(codeLine);
    support::runtime::Halt(code);
}

}  // namespace door
