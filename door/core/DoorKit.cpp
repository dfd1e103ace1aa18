/*
 * Calls each module's own reset, so a module that gains lasting state needs its call added here.
 * Run before the exit procedure, this would make it skip the write-back and the port close, since
 * the read flags become false and Local true.
 */
#include "door/core/DoorKit.h"

#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorTitle.h"
#include "door/core/KitState.h"
#include "door/core/StatusLines.h"
#include "door/interact/ColourCodes.h"
#include "door/interact/InputField.h"
#include "door/interact/KeyInput.h"
#include "door/interact/StatusBar.h"
#include "door/interact/SysopKey.h"
#include "door/interact/Watchdog.h"
#include "shell/ExecProgram.h"

namespace door {

void ResetDoorKit() {
    ResetDoorOptions();
    ResetCallerRecord();
    ResetKitState();
    ResetStatusLines();
    ResetExpansionSwitches();
    ResetDoorTitle();
    ResetKeyInput();
    ResetInputField();
    ResetWatchdog();
    ResetStatusBar();
    ResetSysopKeys();
    shell::ResetShell();
}

}  // namespace door
