/*
 * Sends text and key presses through DOS handles 1 and 0 while the console is backed by the BIOS
 * screen and keyboard. Both directions pass through one scratch segment in emulated memory, so a
 * read overwrites what an earlier write left there. UseBiosConsole has to run before the first
 * handle call.
 */
#include "pc/dos/ConsoleDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/TestMachine.h"
#include "pc/devices/keyboard/KeyTable.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace {

constexpr uint16_t kScratch = 0x8000;

// DX is not set here, so the buffer offset relies on a fresh register set starting at 0.
void WriteHandle(uint16_t handle, const std::string& text) {
    pc::WriteBlock({kScratch, 0}, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    pc::Registers registers;
    registers.SetAh(0x40);
    registers.bx = handle;
    registers.cx = uint16_t(text.size());
    registers.ds = kScratch;
    pc::Intr(0x21, registers);
    EXPECT_FALSE(registers.Carry());
}

// AX comes back as the count actually read and sizes the copy, so the result can be shorter than
// asked.
std::string ReadHandle(uint16_t handle, uint16_t count) {
    pc::Registers registers;
    registers.SetAh(0x3F);
    registers.bx = handle;
    registers.cx = count;
    registers.ds = kScratch;
    pc::Intr(0x21, registers);
    EXPECT_FALSE(registers.Carry());
    std::vector<uint8_t> bytes(registers.ax);
    pc::ReadBlock({kScratch, 0}, bytes);
    return std::string(bytes.begin(), bytes.end());
}

void Type(const TestMachine& machine, const std::string& text) {
    for (char character : text) {
        if (character == '\r') machine.PressKey(pc::keyboard::KeyFor(pc::keyboard::NamedKey::Enter, 0));
        else if (character == '\b') machine.PressKey(pc::keyboard::KeyFor(pc::keyboard::NamedKey::Backspace, 0));
        else machine.PressKey(pc::keyboard::KeyForCharacter(character, 0));
    }
}

TEST(ConsoleDevice, StandardOutputAndInputUseTheBiosScreenAndKeyboard) {
    TestMachine machine;
    pc::dos::UseBiosConsole();
    WriteHandle(1, "Hi\r\n");
    EXPECT_EQ(machine.ScreenText(0, 0, 3), "Hi ");
    Type(machine, "ab\bc");
    machine.PressKey(pc::keyboard::KeyFor(pc::keyboard::NamedKey::F1, 0));  // no place in a line
    Type(machine, "\r");
    // The finished line is "ac" plus CR and LF, four bytes. The first read takes two and the rest
    // waits, so the next read returns two bytes although ten were asked for.
    EXPECT_EQ(ReadHandle(0, 2), "ac") << "handed out as far as asked";
    EXPECT_EQ(ReadHandle(0, 10), "\r\n");
    EXPECT_EQ(machine.ScreenText(1, 0, 3), "ac ") << "echoed, with the backspace undone";
    WriteHandle(1, "!");
    EXPECT_EQ(machine.ScreenText(2, 0, 1), "!") << "the line's end moved the cursor down";
}

}  // namespace
