#include "support/runtime/Environment.h"

#include "pc/dos/Dos.h"
#include "pc/dos/Loader.h"
#include "pc/machine/Memory.h"

namespace support::runtime {

std::string GetEnv(std::string_view name) {
    uint16_t environment = pc::PeekWord({pc::dos::CurrentPsp(), pc::dos::kPspEnvironment});
    uint16_t offset = 0;
    // The block is NAME=value strings, each ended by a zero, and an empty one last.
    while (offset < pc::dos::kEnvironmentLimit && pc::PeekByte({environment, offset}) != 0) {
        std::string entry = pc::dos::ReadAsciiz({environment, offset}, pc::dos::kEnvironmentLimit - offset);
        offset = uint16_t(offset + entry.size() + 1);
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    }
    return "";
}

}  // namespace support::runtime
