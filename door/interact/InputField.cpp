#include "door/interact/InputField.h"

#include <string>

#include "door/core/DoorOutput.h"
#include "door/interact/KeyCodes.h"
#include "door/interact/KeyInput.h"

namespace door {
namespace {

constexpr std::string_view kCursorLeft = "\x1b[1D";
constexpr char kSpace = ' ';
constexpr uint8_t kFirstCharacter = 32;

bool inputEscaped = false;

// The kit's own texts, in pieces that fit one write (255 characters).
void WriteRepeated(std::string_view piece, size_t times) {
    const size_t perWrite = support::Text::kMax / piece.size();
    while (times > 0) {
        size_t now = std::min(times, perWrite);
        std::string text;
        for (size_t i = 0; i < now; ++i) text += piece;
        DoorWrite(text);
        times -= now;
    }
}

void CursorLeft(size_t times) { WriteRepeated(kCursorLeft, times); }
void Fill(char fillChar, size_t times) { WriteRepeated(std::string_view(&fillChar, 1), times); }
// Typed text, which may hold "|" and "@" as the caller meant them.
void Echo(std::string_view typed) {
    if (!typed.empty()) DoorWriteVerbatim(typed);
}

bool IsControlKey(uint8_t key) {
    switch (key) {
        case keys::kHome:
        case keys::kUp:
        case keys::kLeft:
        case keys::kRight:
        case keys::kEnd:
        case keys::kDown:
        case keys::kDel: return true;
        default: return key < kFirstCharacter;
    }
}

// What is on screen and where the cursor stands in it, from the field's start.
struct Field {
    support::Text text;
    size_t cursor = 0;
    size_t maxLen = 0;
    char fillChar = 0;

    size_t Length() const { return text.Size(); }
    std::string_view From(size_t position) const { return text.View().substr(position); }
};

void TypeCharacter(Field& field, char character) {
    if (field.cursor < field.Length()) {
        field.text.Replace(field.cursor++, 1, std::string_view(&character, 1));
    } else if (field.Length() < field.maxLen) {
        field.text += character;
        ++field.cursor;
    } else if (field.Length() > 0) {
        CursorLeft(1);
        field.text.Replace(field.Length() - 1, 1, std::string_view(&character, 1));
    } else {
        return;  // a field of no columns has no last character to replace
    }
    Echo(std::string_view(&character, 1));
}

void Backspace(Field& field) {
    if (field.cursor == 0) return;
    if (field.cursor == field.Length()) {
        field.text.Erase(--field.cursor, 1);
        DoorWrite(std::string(kCursorLeft) + field.fillChar + std::string(kCursorLeft));
        return;
    }
    size_t oldCursor = field.cursor--;
    field.text.Erase(field.cursor, 1);
    CursorLeft(oldCursor);
    Echo(field.text);
    Fill(field.fillChar, field.maxLen - field.Length());
    CursorLeft(field.maxLen - field.cursor);
}

// The text closes up over the deleted character; one fill covers the old end.
void Delete(Field& field) {
    if (field.cursor >= field.Length()) return;
    field.text.Erase(field.cursor, 1);
    if (field.cursor == 0) {
        Echo(field.text);
    } else {
        CursorLeft(1);
        Echo(field.From(field.cursor - 1));
    }
    Fill(field.fillChar, 1);
    CursorLeft(field.Length() - field.cursor + 1);
}

void ControlKey(Field& field, uint8_t key) {
    switch (key) {
        case keys::kBackspace: Backspace(field); break;
        case keys::kLeft:
            if (field.cursor == 0) break;
            --field.cursor;
            CursorLeft(1);
            break;
        case keys::kRight:
            if (field.cursor >= field.Length()) break;
            Echo(field.From(field.cursor).substr(0, 1));
            ++field.cursor;
            break;
        case keys::kDel: Delete(field); break;
        case keys::kHome:
            CursorLeft(field.cursor);
            field.cursor = 0;
            break;
        case keys::kEnd:
            Echo(field.From(field.cursor));
            field.cursor = field.Length();
            break;
        default: break;
    }
}

char Typed(uint8_t key, UpperCase upperCase) {
    if (upperCase == UpperCase::Yes && key >= 'a' && key <= 'z') return char(key - 'a' + 'A');
    return char(key);
}

}  // namespace

void InputField(support::Text& value, uint8_t maxLen, Clear clear, UpperCase upperCase, uint8_t fillChar) {
    inputEscaped = false;
    if (clear == Clear::Yes) value = support::Text{};
    if (value.Size() > maxLen) value.Resize(maxLen);

    Field field{value, value.Size(), maxLen, char(fillChar)};
    Echo(field.text);
    Fill(field.fillChar, maxLen - field.Length());
    CursorLeft(maxLen - field.Length());

    uint8_t key = GetKey();
    for (; key != keys::kEnter && key != keys::kEsc; key = GetKey()) {
        if (IsControlKey(key)) ControlKey(field, key);
        // PgUp, Ins, F11, an unbound Alt letter: a key, but no character of the answer.
        else if (LastKeyKind() == KeyKind::Character) TypeCharacter(field, Typed(key, upperCase));
    }

    if (key == keys::kEnter) {
        value = field.text;
        Echo(field.From(field.cursor));
    } else {
        inputEscaped = true;
        CursorLeft(field.cursor);
        Echo(value);
    }
    Fill(kSpace, maxLen - value.Size());
    DoorNewLine();
}

bool InputEscaped() { return inputEscaped; }
void ResetInputField() { inputEscaped = false; }

}  // namespace door
