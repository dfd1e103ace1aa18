#include "door/interact/SysopKey.h"

namespace door {

// No hot key is bound yet: every key goes on to the program.
bool SysopKey(uint8_t&) { return false; }

}  // namespace door
