/*
 * Reads the command tail and the program's path straight from the PSP and its environment block.
 * Nothing is kept between calls, so each one parses the tail again.
 */
#include "support/runtime/Parameters.h"

#include <vector>

#include "pc/dos/Dos.h"
#include "pc/dos/Loader.h"
#include "pc/machine/Memory.h"

namespace support::runtime {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> Parameters() {
    uint16_t psp = pc::dos::CurrentPsp();
    uint8_t length = pc::PeekByte({psp, pc::dos::kPspTailLength});
    std::vector<std::string> parameters;
    std::string current;
    // Bounded by both the length byte and the tail's limit, so a wrong length cannot read past the
    // tail.
    for (uint16_t i = 0; i < length && i < pc::dos::kTailLimit; ++i) {
        char c = char(pc::PeekByte({psp, uint16_t(pc::dos::kPspTail + i)}));
        if (c == '\r') break;
        if (!Blank(c)) {
            current.push_back(c);
            continue;
        }
        // The test drops runs of blanks: "A  B" gives two parameters, with no empty one between
        // them.
        if (!current.empty()) parameters.push_back(current);
        current.clear();
    }
    if (!current.empty()) parameters.push_back(current);
    return parameters;
}

// After the environment's double zero and the string count.
std::string ProgramPath() {
    uint16_t environment = pc::PeekWord({pc::dos::CurrentPsp(), pc::dos::kPspEnvironment});
    uint16_t offset = 0;
    while (offset < pc::dos::kEnvironmentLimit && pc::PeekByte({environment, offset}) != 0) {
        while (offset < pc::dos::kEnvironmentLimit && pc::PeekByte({environment, offset}) != 0) ++offset;
        ++offset;
    }
    // The offset stands on the final zero, so 3 skips that zero and the two-byte count. With "A=1"
    // alone the final zero is at 4 and the path starts at 7.
    return pc::dos::ReadAsciiz({environment, uint16_t(offset + 3)});
}

}  // namespace

int ParamCount() { return int(Parameters().size()); }

std::string ParamStr(int index) {
    if (index == 0) return ProgramPath();
    std::vector<std::string> parameters = Parameters();
    // The negative test comes first, since the cast would turn a negative index into a huge one.
    if (index < 0 || size_t(index) > parameters.size()) return "";
    return parameters[size_t(index - 1)];
}

}  // namespace support::runtime
