/*
 * Walks the environment block in PC memory afresh on each call and copies its strings out, so
 * lookups by name see the block as it is at that moment.
 */
#include "support/runtime/Environment.h"

#include "pc/dos/Dos.h"
#include "pc/dos/Loader.h"
#include "pc/machine/Memory.h"

namespace support::runtime {

std::vector<std::string> EnvironmentStrings() {
    uint16_t environment = pc::PeekWord({pc::dos::CurrentPsp(), pc::dos::kPspEnvironment});
    std::vector<std::string> entries;
    uint16_t offset = 0;
    // The block is NAME=value strings, each ended by a zero, and an empty one last.
    while (offset < pc::dos::kEnvironmentLimit && pc::PeekByte({environment, offset}) != 0) {
        entries.push_back(pc::dos::ReadAsciiz({environment, offset}, pc::dos::kEnvironmentLimit - offset));
        // Steps over the string and its zero: "A=1" at offset 0 puts the next entry at 4.
        offset = uint16_t(offset + entries.back().size() + 1);
    }
    return entries;
}

// The length test makes sure there is a character after the name, and requiring "=" there keeps
// PATH from matching PATHEXT. The first match wins.
std::string GetEnv(std::string_view name) {
    for (const std::string& entry : EnvironmentStrings())
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    return "";
}

}  // namespace support::runtime
