#include "door/core/KitState.h"

namespace door {
namespace {
KitState kit;
}

KitState& Kit() { return kit; }
void ResetKitState() { kit = KitState{}; }

}  // namespace door
