#include "pc/bios/KeyboardBios.h"

#include <optional>

#include "pc/clock/Clock.h"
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
            for (keyboard::DeliverTypedKey(); !(key = keyboard::TakeKey()); keyboard::DeliverTypedKey()) Yield();
            registers.ax = key->Word();
            NoteInputTaken();
            return;
        }
        case kKeyStatus: {
            keyboard::DeliverTypedKey();
            std::optional<keyboard::Key> key = keyboard::PeekKey();
            registers.SetZero(!key);
            if (key) registers.ax = key->Word();
            return;
        }
        case kShiftStatus: registers.SetAl(keyboard::ShiftFlags()); return;
        default: return;
    }
}

// While typed keys wait for the program to ask, an idle machine must not sleep.
class TypedKeys final : public TimedDevice {
public:
    uint64_t NextDeadlineUs() override { return keyboard::TypedKeyDeliverable() ? clock::NowUs() : UINT64_MAX; }
    void AdvanceTo(uint64_t) override {}
} typedKeys;

}  // namespace

void InstallKeyboardBios() {
    keyboard::ResetKeyboard();
    AddTimedDevice(&typedKeys);
    SetIntVec(kKeyboardVector, AddNativeHandler(KeyboardServices));
}

}  // namespace pc::bios
