#include "app/StartUp.h"

#include "app/ApplicationConfig.h"
#include "comm/CommLayer.h"
#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorPort.h"
#include "door/core/DoorTitle.h"
#include "door/core/KitState.h"
#include "door/core/StatusLines.h"
#include "door/interact/ColourCodes.h"
#include "door/interact/InputField.h"
#include "door/interact/KeyInput.h"
#include "door/interact/StatusBar.h"
#include "door/interact/Watchdog.h"
#include "support/ansi/LocalVideo.h"

namespace app {
namespace {

void ResetDoorKit() {
    door::ResetDoorOptions();
    door::ResetCallerRecord();
    door::ResetKitState();
    door::ResetStatusLines();
    door::ResetExpansionSwitches();
    door::ResetDoorTitle();
    door::ResetKeyInput();
    door::ResetInputField();
    door::ResetWatchdog();
    door::ResetStatusBar();
}

}  // namespace

const std::vector<support::runtime::UnitInitialisation>& StartUpUnits() {
    static const std::vector<support::runtime::UnitInitialisation> units{
        comm::StartCommLayer,
        ResetDoorKit,
        door::InstallDoorPort,
        support::ansi::ResetLocalVideo,
        ResetApplicationConfig,
    };
    return units;
}

}  // namespace app
