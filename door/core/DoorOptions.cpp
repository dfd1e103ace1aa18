#include "door/core/DoorOptions.h"

namespace door {

DoorOptions& Options() {
    static DoorOptions* options = new DoorOptions;
    return *options;
}

void ResetDoorOptions() { Options() = DoorOptions{}; }

}  // namespace door
