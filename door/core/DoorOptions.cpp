#include "door/core/DoorOptions.h"

namespace door {
namespace {

// Constant-initialised, so it is ready before any start-up code asks and every
// write reaches it without a first-use test.
constinit DoorOptions options;

}  // namespace

DoorOptions& Options() { return options; }

void ResetDoorOptions() { options = DoorOptions{}; }

}  // namespace door
