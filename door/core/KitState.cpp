#include "door/core/KitState.h"

namespace door {
namespace {
KitState kit;
}

KitState& Kit() { return kit; }

void ResetKitState() {
    PortHooks ports = kit.Ports;
    kit = KitState{};
    kit.Ports = ports;
}

}  // namespace door
