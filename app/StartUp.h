#pragma once
#include <vector>

#include "support/runtime/Program.h"

// The unit initialisations that run before the main program, in the kit's
// order: the communications layer first, then the kit's and the support
// library's state, then the application's own.
namespace app {

const std::vector<support::runtime::UnitInitialisation>& StartUpUnits();

}  // namespace app
