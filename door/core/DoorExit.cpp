#include "door/core/DoorExit.h"

#include <algorithm>

#include "door/core/CallerRecord.h"
#include "door/core/DoorInit.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/core/HostFiles.h"
#include "door/core/KitState.h"
#include "door/core/RunTimeError.h"
#include "door/interact/MinutesLeft.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "pc/machine/StopRequest.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"
#include "support/runtime/InOut.h"
#include "support/runtime/Termination.h"

namespace door {
namespace {

constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kGetVideoMode = 0x0F;
constexpr uint8_t kRowsOf25LineScreen = 25;

uint8_t BiosVideoMode() {
    pc::Registers registers;
    registers.SetAh(kGetVideoMode);
    pc::Intr(kVideoVector, registers);
    return registers.al();
}

int ScreenRows() { return pc::PeekByte(pc::bda::At(pc::bda::kScreenRowsMinusOne)) + 1; }

// A clock set back during the call would make the live count grow; the board
// never gets back more minutes than the caller was given.
int16_t MinutesToWriteBack() {
    // With 30 minutes at the start, a live count of 12 is written as 12 and one of 42 as 30.
    return std::min(MinutesLeftNow(), Caller().MinutesLeftAtStart);
}

void WriteBackHostFiles() {
    CallerRecord& caller = Caller();
    // A record that was never read holds only blanks, and writing it would overwrite the host's
    // file with them.
    if (caller.DoorFileRead) {
        if (Options().EnforceTimeLimit) caller.DoorInfo.Set(doorinfo::kMinutesLeft, MinutesToWriteBack());
        WriteHostRecord(DoorFileName(), caller.DoorInfo.Bytes());
    }
    if (caller.BoardFileRead) WriteHostRecord(BoardFileName(), caller.BoardConfig.Bytes());
}

// A 43- or 50-line screen goes back to 25 lines even in the same mode number.
void RestoreLocalScreen() {
    KitState& kit = Kit();
    if (BiosVideoMode() != kit.SavedVideoMode || ScreenRows() != kRowsOf25LineScreen)
        support::console::SetTextMode(kit.SavedVideoMode);
    support::console::SetTextAttribute(kit.SavedTextAttr);
    support::ansi::ShowCursor();
}

}  // namespace

void DoorExitProcedure() {
    // Comes first, so this procedure is no longer the registered one while its own steps run.
    support::runtime::SetExitProc(Kit().PreviousExitProcedure);
    WriteBackHostFiles();
    ReportRunTimeError();
    if (!Options().Local && Kit().Ports.close) {
        Kit().Ports.close();
        // Makes CheckCarrier return at once in later writes instead of testing a closed port.
        Options().CarrierCheck = false;
    }
    support::runtime::SetFileOpenMode(support::runtime::kDefaultFileOpenMode);
    RestoreLocalScreen();
}

void HangUpAndExit() {
    // Must precede Halt, whose exit procedure closes the port the modem is reached through.
    if (!Options().Local && Kit().Ports.hangUp) Kit().Ports.hangUp();
    support::runtime::Halt(kLevelNormal);
}

void EndOnStopRequest() {
    if (!StopRequested()) return;
    // A caller who hangs up a terminal line sends SIGHUP and the end of the
    // input at once: the line is looked at once more, so that a lost carrier
    // ends the door with its own level.
    YieldTimeSlice();
    CheckCarrier();
    HangUpAndExit();
}

bool StopRequested() { return pc::StopRequested(); }

}  // namespace door
