#include "pc/dos/Loader.h"

#include "pc/dos/Dos.h"
#include "pc/machine/Memory.h"

namespace pc::dos {
namespace {

constexpr uint16_t kFirstPspSegment = 0x0800;
constexpr uint16_t kCommandTailLength = 0x80;
constexpr uint16_t kCommandTail = 0x81;

struct LoaderState {
    uint16_t psp = 0;
} loader;

void GetPsp(Registers& registers) { registers.bx = loader.psp; }

}  // namespace

void LoadProgram(const std::string&, const std::vector<std::string>& arguments) {
    loader.psp = kFirstPspSegment;
    std::string tail;
    for (const std::string& argument : arguments) tail += " " + argument;
    if (tail.size() > 126) tail.resize(126);
    PokeByte(FarPtr{loader.psp, kCommandTailLength}, uint8_t(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i) PokeByte(FarPtr{loader.psp, uint16_t(kCommandTail + i)}, uint8_t(tail[i]));
    PokeByte(FarPtr{loader.psp, uint16_t(kCommandTail + tail.size())}, 0x0D);
    RegisterFunction(0x62, GetPsp);
}

uint16_t CurrentPsp() { return loader.psp; }

}  // namespace pc::dos
