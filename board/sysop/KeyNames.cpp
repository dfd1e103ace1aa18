#include "board/sysop/KeyNames.h"

#include <array>

#include "host/terminal/Cp437.h"
#include "pc/devices/keyboard/KeyTable.h"

namespace board::sysop {
namespace {

namespace keyboard = pc::keyboard;

struct Named {
    std::string_view name;
    keyboard::NamedKey key;
};

constexpr std::array<Named, 26> kNamedKeys = {{
    {"F1", keyboard::NamedKey::F1},         {"F2", keyboard::NamedKey::F2},
    {"F3", keyboard::NamedKey::F3},         {"F4", keyboard::NamedKey::F4},
    {"F5", keyboard::NamedKey::F5},         {"F6", keyboard::NamedKey::F6},
    {"F7", keyboard::NamedKey::F7},         {"F8", keyboard::NamedKey::F8},
    {"F9", keyboard::NamedKey::F9},         {"F10", keyboard::NamedKey::F10},
    {"F11", keyboard::NamedKey::F11},       {"F12", keyboard::NamedKey::F12},
    {"Home", keyboard::NamedKey::Home},     {"Up", keyboard::NamedKey::Up},
    {"PgUp", keyboard::NamedKey::PageUp},   {"Left", keyboard::NamedKey::Left},
    {"Right", keyboard::NamedKey::Right},   {"End", keyboard::NamedKey::End},
    {"Down", keyboard::NamedKey::Down},     {"PgDn", keyboard::NamedKey::PageDown},
    {"Ins", keyboard::NamedKey::Insert},    {"Del", keyboard::NamedKey::Delete},
    {"Enter", keyboard::NamedKey::Enter},   {"Backspace", keyboard::NamedKey::Backspace},
    {"Tab", keyboard::NamedKey::Tab},       {"Esc", keyboard::NamedKey::Escape},
}};

struct Prefix {
    std::string_view text;
    keyboard::Modifier modifier;
};

constexpr Prefix kPrefixes[] = {
    {"Shift+", keyboard::kShiftModifier},
    {"Ctrl+", keyboard::kCtrlModifier},
    {"Alt+", keyboard::kAltModifier},
};

// Takes the modifiers off the front of name; false when one comes twice.
bool TakeModifiers(std::string_view& name, uint8_t& modifiers) {
    for (bool took = true; took;) {
        took = false;
        for (const Prefix& prefix : kPrefixes) {
            if (name.size() <= prefix.text.size() || !name.starts_with(prefix.text)) continue;
            if (modifiers & prefix.modifier) return false;
            modifiers |= prefix.modifier;
            name.remove_prefix(prefix.text.size());
            took = true;
        }
    }
    return true;
}

// The one code point that is the whole of text; none for more, fewer, or broken UTF-8.
std::optional<char32_t> OneCharacter(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint8_t lead = uint8_t(text[0]);
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || text.size() != length) return std::nullopt;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t at = 1; at < length; ++at) {
        if ((uint8_t(text[at]) & 0xC0) != 0x80) return std::nullopt;
        point = point << 6 | (uint8_t(text[at]) & 0x3F);
    }
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kShortest[length]) return std::nullopt;
    return point;
}

// Ctrl with a letter, or with one of the keys that make the other control
// characters (2, 6, [, \, ], -).
std::optional<keyboard::Key> ControlKey(char character) {
    if (character >= 'a' && character <= 'z') character = char(character - 'a' + 'A');
    if (character >= 'A' && character <= 'Z') return keyboard::KeyForControl(uint8_t(character - 'A' + 1));
    constexpr std::string_view kSymbols = "2[\\]6-";
    constexpr uint8_t kControls[] = {0x00, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
    size_t at = kSymbols.find(character);
    if (at == std::string_view::npos) return std::nullopt;
    return keyboard::KeyForControl(kControls[at]);
}

std::optional<keyboard::Key> CharacterKey(char32_t point, uint8_t modifiers) {
    constexpr char32_t kFirstPrintable = 0x20, kLastAscii = 0x7E;
    if (point >= kFirstPrintable && point <= kLastAscii) {
        if (modifiers & keyboard::kCtrlModifier) {
            if (modifiers != keyboard::kCtrlModifier) return std::nullopt;
            return ControlKey(char(point));
        }
        return keyboard::KeyForCharacter(char(point), modifiers);
    }
    std::optional<uint8_t> byte = host::UnicodeToCp437(point);
    if (modifiers != keyboard::kNoModifier || !byte || *byte <= kLastAscii) return std::nullopt;
    return keyboard::KeyForKeypadEntry(*byte);
}

}  // namespace

std::optional<keyboard::Key> KeyNamed(std::string_view name) {
    uint8_t modifiers = keyboard::kNoModifier;
    if (!TakeModifiers(name, modifiers)) return std::nullopt;
    for (const Named& named : kNamedKeys)
        if (named.name == name) return keyboard::KeyFor(named.key, modifiers);
    if (std::optional<char32_t> point = OneCharacter(name)) return CharacterKey(*point, modifiers);
    return std::nullopt;
}

}  // namespace board::sysop
