#include "pc/devices/keyboard/KeyTable.h"

#include <gtest/gtest.h>

namespace {

using namespace pc::keyboard;

struct NamedCase {
    NamedKey key;
    uint8_t modifiers;
    uint16_t word;
    uint8_t shift;
};

TEST(KeyTable, NamedKeysGiveThePcScanCodes) {
    const NamedCase cases[] = {
        {NamedKey::F1, kNoModifier, 0x3B00, 0},
        {NamedKey::F10, kNoModifier, 0x4400, 0},
        {NamedKey::F1, kShiftModifier, 0x5400, kLeftShift},
        {NamedKey::F10, kShiftModifier, 0x5D00, kLeftShift},
        {NamedKey::F1, kCtrlModifier, 0x5E00, kCtrl},
        {NamedKey::F10, kAltModifier, 0x7100, kAlt},
        {NamedKey::Home, kNoModifier, 0x4700, 0},
        {NamedKey::Up, kNoModifier, 0x4800, 0},
        {NamedKey::PageUp, kNoModifier, 0x4900, 0},
        {NamedKey::Left, kNoModifier, 0x4B00, 0},
        {NamedKey::Right, kNoModifier, 0x4D00, 0},
        {NamedKey::End, kNoModifier, 0x4F00, 0},
        {NamedKey::Down, kNoModifier, 0x5000, 0},
        {NamedKey::PageDown, kNoModifier, 0x5100, 0},
        {NamedKey::Insert, kNoModifier, 0x5200, 0},
        {NamedKey::Delete, kNoModifier, 0x5300, 0},
        {NamedKey::Home, kShiftModifier, 0x4700, kLeftShift},  // Shift only shows in the flags
        {NamedKey::Right, kCtrlModifier, 0x7400, kCtrl},
        {NamedKey::Enter, kNoModifier, 0x1C0D, 0},
        {NamedKey::Backspace, kNoModifier, 0x0E08, 0},
        {NamedKey::Tab, kShiftModifier, 0x0F00, kLeftShift},
        {NamedKey::Escape, kNoModifier, 0x011B, 0},
    };
    for (const NamedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.key) << " modifiers " << int(c.modifiers));
        Key key = KeyFor(c.key, c.modifiers);
        EXPECT_EQ(key.Word(), c.word);
        EXPECT_EQ(key.shift, c.shift);
    }
}

struct CharacterCase {
    char character;
    uint8_t modifiers;
    uint16_t word;
    uint8_t shift;
};

TEST(KeyTable, CharactersAndAltLetters) {
    const CharacterCase cases[] = {
        {'a', kNoModifier, 0x1E61, 0},
        {'A', kNoModifier, 0x1E41, kLeftShift},
        {'!', kNoModifier, 0x0221, kLeftShift},
        {' ', kNoModifier, 0x3920, 0},
        {'/', kNoModifier, 0x352F, 0},
        {'q', kAltModifier, 0x1000, kAlt},
        {'t', kAltModifier, 0x1400, kAlt},
        {'s', kAltModifier, 0x1F00, kAlt},
        {'g', kAltModifier, 0x2200, kAlt},
        {'h', kAltModifier, 0x2300, kAlt},
        {'j', kAltModifier, 0x2400, kAlt},
        {'l', kAltModifier, 0x2600, kAlt},
        {'c', kAltModifier, 0x2E00, kAlt},
        {'C', kAltModifier, 0x2E00, kAlt | kLeftShift},
        {'1', kAltModifier, 0x7800, kAlt},
        {'0', kAltModifier, 0x8100, kAlt},
        {'=', kAltModifier, 0x8300, kAlt},
    };
    for (const CharacterCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.character << "' modifiers " << int(c.modifiers));
        Key key = KeyForCharacter(c.character, c.modifiers);
        EXPECT_EQ(key.Word(), c.word);
        EXPECT_EQ(key.shift, c.shift);
    }
}

TEST(KeyTable, ControlCharactersCarryTheirKeysScanCode) {
    EXPECT_EQ(KeyForControl(0x01).Word(), 0x1E01);  // Ctrl-A
    EXPECT_EQ(KeyForControl(0x1A).Word(), 0x2C1A);  // Ctrl-Z
    EXPECT_EQ(KeyForControl(0x00).Word(), 0x0300);  // Ctrl-2
    EXPECT_EQ(KeyForControl(0x1C).Word(), 0x2B1C);  // Ctrl-backslash
    EXPECT_EQ(KeyForControl(0x01).shift, kCtrl);
    EXPECT_EQ(KeyForKeypadEntry(0xB0).Word(), 0x00B0);
}

}  // namespace
