#include "pc/bios/KeyboardBios.h"

#include <optional>

#include "pc/devices/keyboard/Keyboard.h"
#include "pc/machine/Machine.h"

namespace pc::bios {
namespace {

enum Function : uint8_t { kReadKey = 0x00, kKeyStatus = 0x01, kShiftStatus = 0x02 };

void KeyboardServices(Registers& registers) {
    switch (registers.ah()) {
        case kReadKey: {
            std::optional<keyboard::Key> key;
            // The real BIOS halts here with interrupts on; the machine's idle
            // lets host keys arrive meanwhile.
            while (!(key = keyboard::TakeKey())) Yield();
            registers.ax = key->Word();
            return;
        }
        case kKeyStatus: {
            std::optional<keyboard::Key> key = keyboard::PeekKey();
            registers.SetZero(!key);
            if (key) registers.ax = key->Word();
            return;
        }
        case kShiftStatus: registers.SetAl(keyboard::ShiftFlags()); return;
        default: return;
    }
}

}  // namespace

void InstallKeyboardBios() {
    keyboard::ResetKeyboard();
    SetIntVec(kKeyboardVector, AddNativeHandler(KeyboardServices));
}

}  // namespace pc::bios
