#include "app/StartUp.h"

#include "app/ApplicationConfig.h"
#include "comm/CommLayer.h"
#include "door/core/DoorKit.h"
#include "door/core/DoorPort.h"
#include "support/ansi/LocalVideo.h"

namespace app {

const std::vector<support::runtime::UnitInitialisation>& StartUpUnits() {
    static const std::vector<support::runtime::UnitInitialisation> units{
        comm::StartCommLayer,
        door::ResetDoorKit,
        door::InstallDoorPort,
        support::ansi::ResetLocalVideo,
        ResetApplicationConfig,
    };
    return units;
}

}  // namespace app
