/*
 * Turns terminal bytes into PC keys by looking at the front of the buffer. DecodeKeys calls
 * DecodeKey over and over; that picks the ESC, high-bit or plain-byte path, and each path reports
 * how many bytes it used and the key, if any. A count of 0 stops the loop and leaves the bytes for
 * the next call, when more have arrived or the caller passes Final. No state is kept here: the
 * caller owns the pending string.
 */
#include "host/terminal/KeyDecoder.h"

#include "pc/devices/keyboard/KeyTable.h"
#include "host/terminal/Cp437.h"

namespace host {
namespace {

using pc::keyboard::Key;
using pc::keyboard::KeyFor;
using pc::keyboard::NamedKey;

constexpr char kEscape = 0x1B;
constexpr char kDelete = 0x7F;
constexpr char kBackspace = 0x08, kTab = 0x09, kLineFeed = 0x0A, kCarriageReturn = 0x0D;
constexpr uint8_t kMetaBit = 0x80;

// Leaves named empty, so DecodeKeys will not add held modifiers to this key.
DecodedKey Made(size_t consumed, Key key) { return {consumed, key}; }
// A key a terminal sequence names, with the modifiers the sequence carries.
DecodedKey MadeNamed(size_t consumed, NamedKey named, uint8_t modifiers) {
    return {consumed, KeyFor(named, modifiers), named, modifiers};
}
DecodedKey Dropped(size_t consumed) { return {consumed, std::nullopt}; }
DecodedKey NeedMore() { return {0, std::nullopt}; }

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
uint8_t ModifiersFromParameter(int parameter) {
    // A missing parameter arrives as 0, and 1 means no modifier; 6 leaves 5 after the subtraction,
    // which is Shift and Ctrl.
    if (parameter < 2) return pc::keyboard::kNoModifier;
    int bits = parameter - 1;
    uint8_t modifiers = 0;
    if (bits & 1) modifiers |= pc::keyboard::kShiftModifier;
    if (bits & (2 | 8)) modifiers |= pc::keyboard::kAltModifier;
    if (bits & 4) modifiers |= pc::keyboard::kCtrlModifier;
    return modifiers;
}

// A single byte typed as it is, Alt or not.
Key KeyForByte(char byte, uint8_t modifiers) {
    switch (byte) {
        case kCarriageReturn: return KeyFor(NamedKey::Enter, modifiers);
        case kLineFeed: return KeyFor(NamedKey::Enter, uint8_t(modifiers | pc::keyboard::kCtrlModifier));
        case kTab: return KeyFor(NamedKey::Tab, modifiers);
        case kBackspace:
        case kDelete: return KeyFor(NamedKey::Backspace, modifiers);
        case kEscape: return KeyFor(NamedKey::Escape, modifiers);
        default: break;
    }
    if (uint8_t(byte) < 0x20) {
        // KeyForControl takes no modifiers, so Alt has to be added to the shift state afterwards.
        Key key = pc::keyboard::KeyForControl(uint8_t(byte));
        if (modifiers & pc::keyboard::kAltModifier) key.shift |= pc::keyboard::kAlt;
        return key;
    }
    return pc::keyboard::KeyForCharacter(byte, modifiers);
}

std::optional<NamedKey> CursorFinal(char final) {
    switch (final) {
        case 'A': return NamedKey::Up;
        case 'B': return NamedKey::Down;
        case 'C': return NamedKey::Right;
        case 'D': return NamedKey::Left;
        case 'H': return NamedKey::Home;
        case 'F': return NamedKey::End;
        case 'P': return NamedKey::F1;
        case 'Q': return NamedKey::F2;
        case 'R': return NamedKey::F3;
        case 'S': return NamedKey::F4;
        case 'M': return NamedKey::Enter;  // keypad Enter in application mode
        default: return std::nullopt;
    }
}

// The number before "~" in the VT220 style.
std::optional<NamedKey> TildeKey(int number) {
    switch (number) {
        case 1:
        case 7: return NamedKey::Home;
        case 2: return NamedKey::Insert;
        case 3: return NamedKey::Delete;
        case 4:
        case 8: return NamedKey::End;
        case 5: return NamedKey::PageUp;
        case 6: return NamedKey::PageDown;
        case 11: return NamedKey::F1;
        case 12: return NamedKey::F2;
        case 13: return NamedKey::F3;
        case 14: return NamedKey::F4;
        case 15: return NamedKey::F5;
        case 17: return NamedKey::F6;
        case 18: return NamedKey::F7;
        case 19: return NamedKey::F8;
        case 20: return NamedKey::F9;
        case 21: return NamedKey::F10;
        case 23: return NamedKey::F11;
        case 24: return NamedKey::F12;
        default: return std::nullopt;
    }
}

// The Linux console and rxvt have no modifier parameter: Shift-F3 to Shift-F10
// send what a VT220 calls F13 to F20.
std::optional<NamedKey> ShiftedFunctionKey(int number) {
    switch (number) {
        case 25: return NamedKey::F3;
        case 26: return NamedKey::F4;
        case 28: return NamedKey::F5;
        case 29: return NamedKey::F6;
        case 31: return NamedKey::F7;
        case 32: return NamedKey::F8;
        case 33: return NamedKey::F9;
        case 34: return NamedKey::F10;
        default: return std::nullopt;
    }
}

// rxvt ends an editing or function key's number with "$" for Shift, "^" for
// Ctrl and "@" for both, in place of "~".
std::optional<uint8_t> RxvtModifiers(char final) {
    switch (final) {
        case '$': return pc::keyboard::kShiftModifier;
        case '^': return pc::keyboard::kCtrlModifier;
        case '@': return uint8_t(pc::keyboard::kShiftModifier | pc::keyboard::kCtrlModifier);
        default: return std::nullopt;
    }
}

DecodedKey NumberedKey(size_t consumed, int number, uint8_t modifiers) {
    // The plain numbers are tried first; 25 is not among them, so it becomes F3 with Shift, plus
    // whatever modifiers came along. An unknown number is still consumed, so its digits are not
    // typed as keys.
    if (std::optional<NamedKey> key = TildeKey(number)) return MadeNamed(consumed, *key, modifiers);
    if (std::optional<NamedKey> key = ShiftedFunctionKey(number))
        return MadeNamed(consumed, *key, uint8_t(modifiers | pc::keyboard::kShiftModifier));
    return Dropped(consumed);
}

// ESC [ parameters final. bytes starts at the ESC.
DecodedKey ControlSequence(std::string_view bytes, InputEnd end) {
    size_t at = 2;
    if (at < bytes.size() && bytes[at] == '[') {  // the Linux console's F1-F5: ESC [ [ A-E
        if (at + 1 >= bytes.size()) return end == InputEnd::More ? NeedMore() : Dropped(bytes.size());
        char letter = bytes[at + 1];
        // Counts on F1 to F5 being consecutive in NamedKey: C is two past A, so F3.
        if (letter >= 'A' && letter <= 'E') return MadeNamed(4, NamedKey(int(NamedKey::F1) + letter - 'A'), 0);
        return Dropped(4);
    }
    int parameters[2] = {0, 0};
    int count = 0;
    for (; at < bytes.size(); ++at) {
        char byte = bytes[at];
        if (byte >= '0' && byte <= '9') {
            // The cap keeps a long run of digits from overflowing the int; parameters after the
            // second are read but not kept.
            if (count < 2) parameters[count] = std::min(parameters[count] * 10 + (byte - '0'), 9999);
            continue;
        }
        if (byte == ';') {
            ++count;
            continue;
        }
        // This has to come before the range check below, which would skip "$" (24h) as an
        // intermediate byte. It needs a nonzero number and no semicolon: ESC [ 3 ^ is Ctrl-Delete,
        // four bytes.
        std::optional<uint8_t> rxvt = count == 0 && parameters[0] ? RxvtModifiers(byte) : std::nullopt;
        if (rxvt) return NumberedKey(at + 1, parameters[0], *rxvt);
        if (byte < 0x40 || byte > 0x7E) {
            if (byte >= 0x20 && byte < 0x40) continue;  // other parameter or intermediate bytes
            // The odd byte is not consumed, so an ESC here starts a fresh sequence; at is at least
            // 2, so the caller still moves on.
            return Dropped(at);                       // not a sequence after all
        }
        size_t consumed = at + 1;
        // ESC [ 1 ; 5 C has 5 as its second parameter, which makes Ctrl-Right, six bytes consumed.
        uint8_t modifiers = ModifiersFromParameter(parameters[1]);
        if (byte == '~') return NumberedKey(consumed, parameters[0], modifiers);
        if (byte == 'Z') return Made(consumed, KeyFor(NamedKey::Tab, pc::keyboard::kShiftModifier));
        if (byte >= 'a' && byte <= 'd') {  // rxvt's shifted arrows
            constexpr NamedKey kArrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right, NamedKey::Left};
            return MadeNamed(consumed, kArrows[byte - 'a'], pc::keyboard::kShiftModifier);
        }
        std::optional<NamedKey> key = CursorFinal(byte);
        return key ? MadeNamed(consumed, *key, modifiers) : Dropped(consumed);
    }
    // Cut short: wait for the rest, or, once the wait is over, drop it.
    return end == InputEnd::More ? NeedMore() : Dropped(bytes.size());
}

// ESC O final: the application keypad. rxvt sends its Ctrl-arrows as ESC O a-d;
// older xterms put a modifier digit before the final, as in ESC O 2 P.
DecodedKey SingleShift(std::string_view bytes, InputEnd end) {
    size_t at = 2;
    uint8_t modifiers = pc::keyboard::kNoModifier;
    // Just one digit is taken: ESC O 2 P is Shift-F1, four bytes.
    if (at < bytes.size() && bytes[at] >= '2' && bytes[at] <= '9') modifiers = ModifiersFromParameter(bytes[at++] - '0');
    if (at >= bytes.size()) {
        if (end == InputEnd::More) return NeedMore();
        // With nothing after the O it counts as Alt-O; with a modifier digit after it, the three
        // bytes are dropped.
        return at == 2 ? Made(2, KeyForByte('O', pc::keyboard::kAltModifier)) : Dropped(at);
    }
    char final = bytes[at];
    if (final >= 'a' && final <= 'd') {
        constexpr NamedKey kArrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right, NamedKey::Left};
        return MadeNamed(at + 1, kArrows[final - 'a'], pc::keyboard::kCtrlModifier);
    }
    std::optional<NamedKey> key = CursorFinal(final);
    return key ? MadeNamed(at + 1, *key, modifiers) : Dropped(at + 1);
}

DecodedKey Escape(std::string_view bytes, InputEnd end) {
    if (bytes.size() == 1) return end == InputEnd::More ? NeedMore() : Made(1, KeyFor(NamedKey::Escape, 0));
    char next = bytes[1];
    if (next == '[') {
        // Once the wait is over, a bare ESC [ is taken as Alt-[; ControlSequence would drop it.
        if (bytes.size() == 2 && end == InputEnd::Final)
            return Made(2, KeyForByte('[', pc::keyboard::kAltModifier));
        return ControlSequence(bytes, end);
    }
    if (next == 'O') return SingleShift(bytes, end);
    // Only the first ESC is used up, so a second one can begin a sequence of its own, and a UTF-8
    // character after ESC is decoded whole.
    if (next == kEscape || uint8_t(next) >= 0x80) return Made(1, KeyFor(NamedKey::Escape, 0));
    return Made(2, KeyForByte(next, pc::keyboard::kAltModifier));
}

size_t Utf8Length(uint8_t lead) {
    // C0h and C1h could only start overlong forms and F5h up lies beyond Unicode, so these, like
    // stray continuation bytes, give 0 and count as meta keys.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// A byte with the high bit set is either the start of a UTF-8 character or a
// key with the meta bit (Alt) set, as terminals without meta-sends-escape send it.
DecodedKey HighByte(std::string_view bytes, InputEnd end) {
    uint8_t lead = uint8_t(bytes[0]);
    // The fallback wherever the bytes prove not to be UTF-8: E1h without its high bit is 61h, so
    // Alt-a.
    Key meta = KeyForByte(char(lead & ~kMetaBit), pc::keyboard::kAltModifier);
    size_t length = Utf8Length(lead);
    if (!length) return Made(1, meta);
    // Keeps the lead's payload bits: for C3h A9h the mask is 1Fh, leaving 3, and the next byte
    // makes it E9h, an e with an acute accent.
    char32_t code = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) return end == InputEnd::More ? NeedMore() : Made(1, meta);
        uint8_t continuation = uint8_t(bytes[i]);
        // Just the lead is consumed, so the byte that broke the character is decoded afresh as a
        // key of its own.
        if ((continuation & 0xC0) != 0x80) return Made(1, meta);
        code = code << 6 | (continuation & 0x3F);
    }
    std::optional<uint8_t> character = UnicodeToCp437(code);
    // A whole character that the code page lacks is dropped at full length, or its remaining bytes
    // would come out as meta keys.
    if (!character) return Dropped(length);
    if (*character < 0x80) return Made(length, Key{*character, 0, 0});
    return Made(length, pc::keyboard::KeyForKeypadEntry(*character));
}

}  // namespace

DecodedKey DecodeKey(std::string_view bytes, InputEnd end) {
    if (bytes.empty()) return NeedMore();
    if (bytes[0] == kEscape) return Escape(bytes, end);
    if (uint8_t(bytes[0]) >= kMetaBit) return HighByte(bytes, end);
    return Made(1, KeyForByte(bytes[0], pc::keyboard::kNoModifier));
}

std::vector<pc::keyboard::Key> DecodeKeys(std::string& pending, InputEnd end, uint8_t heldModifiers) {
    std::vector<pc::keyboard::Key> keys;
    size_t at = 0;
    while (at < pending.size()) {
        DecodedKey decoded = DecodeKey(std::string_view(pending).substr(at), end);
        // Nothing consumed means a cut-short sequence, and going on would loop for ever. With
        // Final this does not happen, so pending ends up empty.
        if (decoded.consumed == 0) break;
        // A modifier from the sequence itself wins over the keyboard's report; held ones apply
        // only to a named key that carried none.
        if (decoded.named && decoded.modifiers == pc::keyboard::kNoModifier && heldModifiers != pc::keyboard::kNoModifier)
            decoded.key = KeyFor(*decoded.named, heldModifiers);
        if (decoded.key) keys.push_back(*decoded.key);
        at += decoded.consumed;
    }
    pending.erase(0, at);
    return keys;
}

}  // namespace host
