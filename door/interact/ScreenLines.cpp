#include "door/interact/ScreenLines.h"

#include "door/core/DoorOptions.h"
#include "door/core/StatusLines.h"
#include "door/interact/StatusBar.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Registers.h"
#include "support/console/Console.h"

namespace door {
namespace {

namespace console = support::console;

constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kAlternateSelect = 0x12;
constexpr uint8_t kGetEgaInformation = 0x10;
constexpr uint16_t kUnchanged = 0xFFFF;
constexpr int kScreenColumns = 80;
constexpr int kFirstRowUnderStatus = 3;

bool manyLines = false;

// A CGA or MDA BIOS does not know function 12h and leaves CX as it was.
bool EgaOrVga() {
    pc::Registers registers;
    registers.SetAh(kAlternateSelect);
    registers.SetBl(kGetEgaInformation);
    registers.cx = kUnchanged;
    pc::Intr(kVideoVector, registers);
    return registers.cx != kUnchanged;
}

}  // namespace

void ToggleScreenLines() {
    uint8_t attribute = console::TextAttribute();
    if (manyLines || !EgaOrVga()) {
        console::SetTextMode(Options().Monochrome ? console::kModeMonochrome : console::kMode80x25Colour);
        manyLines = false;
    } else {
        console::SetTextMode(console::kMode80x25Colour + console::kFont8x8);
        manyLines = true;
    }
    console::SetTextAttribute(attribute);
    if (!StatusShown()) return;
    console::SetWindow(1, kFirstRowUnderStatus, kScreenColumns, console::WindowBottom());
    ShowStatusPage(StatusPage());
}

bool ManyScreenLines() { return manyLines; }
void ResetScreenLines() { manyLines = false; }

}  // namespace door
