#include <gtest/gtest.h>

#include "fixtures/TestMachine.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/devices/keyboard/KeyTable.h"
#include "pc/devices/keyboard/Keyboard.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace {

using pc::keyboard::Key;

uint16_t BdaWord(uint16_t offset) { return pc::PeekWord(pc::bda::At(offset)); }

pc::Registers Keyboard(uint8_t function) {
    pc::Registers registers;
    registers.SetAh(function);
    pc::Intr(0x16, registers);
    return registers;
}

TEST(KeyboardBios, BufferPointersAndFunctionsZeroAndOne) {
    TestMachine machine;
    EXPECT_EQ(BdaWord(pc::bda::kKeyboardBufferStart), 0x1E);
    EXPECT_EQ(BdaWord(pc::bda::kKeyboardBufferLimit), 0x3E);
    EXPECT_EQ(BdaWord(pc::bda::kKeyboardHead), 0x1E);
    EXPECT_EQ(BdaWord(pc::bda::kKeyboardTail), 0x1E);
    EXPECT_TRUE(Keyboard(0x01).Zero());

    machine.PressKey({0x00, 0x3B, 0});
    machine.PressKey({'a', 0x1E, 0});
    EXPECT_EQ(BdaWord(pc::bda::kKeyboardTail), 0x22);
    EXPECT_EQ(BdaWord(0x1E), 0x3B00) << "low byte ASCII, high byte scan code";
    pc::Registers peek = Keyboard(0x01);
    EXPECT_FALSE(peek.Zero());
    EXPECT_EQ(peek.ax, 0x3B00);
    EXPECT_EQ(BdaWord(pc::bda::kKeyboardHead), 0x1E) << "01h leaves the key";
    EXPECT_EQ(Keyboard(0x00).ax, 0x3B00);
    EXPECT_EQ(Keyboard(0x00).ax, 0x1E61);
    EXPECT_EQ(BdaWord(pc::bda::kKeyboardHead), 0x22);
    EXPECT_TRUE(Keyboard(0x01).Zero());
}

TEST(KeyboardBios, FifteenKeysFitAndThePointersWrap) {
    TestMachine machine;
    for (int round = 0; round < 2; ++round) {
        for (uint8_t i = 0; i < 15; ++i) EXPECT_TRUE(pc::keyboard::PushKey({uint8_t('a' + i), 0x10, 0}));
        EXPECT_FALSE(pc::keyboard::PushKey({'z', 0x2C, 0})) << "the sixteenth slot stays free";
        for (uint8_t i = 0; i < 15; ++i) EXPECT_EQ(Keyboard(0x00).al(), 'a' + i);
        EXPECT_TRUE(Keyboard(0x01).Zero());
    }
    EXPECT_EQ(BdaWord(pc::bda::kKeyboardHead), 0x1E + (30 * 2) % 32);
}

TEST(KeyboardBios, ShiftFlagsShowTheKeyMostRecentlyTakenAndKeepTheLocks) {
    TestMachine machine;
    constexpr uint8_t kNumLock = 0x20;
    pc::PokeByte(pc::bda::At(pc::bda::kShiftFlags), kNumLock);
    machine.PressKey({0x00, 0x54, pc::keyboard::kLeftShift});  // Shift-F1
    machine.PressKey({0x00, 0x10, pc::keyboard::kAlt});       // Alt-Q
    machine.PressKey({'x', 0x2D, 0});
    EXPECT_EQ(Keyboard(0x02).al(), kNumLock) << "typing ahead changes nothing yet";
    const uint8_t expected[] = {pc::keyboard::kLeftShift, pc::keyboard::kAlt, 0};
    for (uint8_t flags : expected) {
        Keyboard(0x00);
        EXPECT_EQ(Keyboard(0x02).al(), kNumLock | flags);
        EXPECT_EQ(pc::PeekByte(pc::bda::At(pc::bda::kShiftFlags)), kNumLock | flags);
    }
}

TEST(KeyboardBios, AProgramEmptiesTheBufferBySettingHeadToTail) {
    TestMachine machine;
    machine.PressKey({'a', 0x1E, 0});
    machine.PressKey({'b', 0x30, 0});
    pc::DisableInterrupts();
    pc::PokeWord(pc::bda::At(pc::bda::kKeyboardHead), BdaWord(pc::bda::kKeyboardTail));
    pc::EnableInterrupts();
    EXPECT_TRUE(Keyboard(0x01).Zero());
    machine.PressKey({'c', 0x2E, 0});
    EXPECT_EQ(Keyboard(0x00).ax, 0x2E63);
}

}  // namespace

namespace {

// A burst typed on the host (a paste) reaches the buffer a key at a time, so a
// program that empties its type-ahead after every key still gets them all.
TEST(KeyboardBios, TypedKeysSurviveAProgramThatDropsItsTypeAhead) {
    TestMachine machine;
    for (char c : std::string("abc")) pc::keyboard::TypeKey(pc::keyboard::KeyForCharacter(c, 0));
    std::string read;
    for (int key = 0; key < 3; ++key) {
        ASSERT_FALSE(Keyboard(0x01).Zero());
        read += char(Keyboard(0x00).al());
        pc::PokeWord(pc::bda::At(pc::bda::kKeyboardHead), BdaWord(pc::bda::kKeyboardTail));
    }
    EXPECT_EQ(read, "abc");
    EXPECT_TRUE(Keyboard(0x01).Zero());
}

}  // namespace
