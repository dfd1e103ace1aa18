// libFuzzer target: colour codes and macros expand any text without faulting.
#include "door/interact/ColourCodes.h"
#include "door/interact/Macros.h"
#include "fuzz/FuzzMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzz::PowerOnOnce();
    std::string_view input = fuzz::AsText(bytes, size);
    fuzz::RunToTermination([&] {
        support::Text text(input);
        door::ExpandMacros(text);
        door::ExpandPipeCodes(text);
        door::ExpandAtXCodes(text);
    });
    return 0;
}
