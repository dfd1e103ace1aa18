#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/line/ReceivedByte.h"

// The caller's character set. CP437 passes as it is; for a terminal that
// speaks UTF-8, CP437 is transcoded both ways.
namespace host::line {

enum class Charset { Cp437, Utf8 };

// The bytes below 20h that the PC's console acts on rather than draws (BEL,
// BS, LF, FF, CR, ESC, and NUL, which draws nothing): they stay controls for a
// UTF-8 caller, every other byte goes as its glyph, the control range's too.
bool IsConsoleControl(uint8_t byte);

class CharacterCodec {
public:
    void SetCharset(Charset charset) { charset_ = charset; }
    Charset GetCharset() const { return charset_; }

    // One byte of the door's output for the caller.
    void Encode(uint8_t byte, std::string& out) const;
    std::string Encode(std::string_view cp437) const;
    // The caller's bytes for the door, a sequence split across reads kept. A
    // character with no CP437 form, or a broken sequence, becomes '?'; a
    // control's glyph never becomes the control. Marked bytes (a break) end a
    // sequence and pass as they are.
    void Decode(const ReceivedBytes& in, ReceivedBytes& out);

private:
    void DecodeUtf8(ReceivedByte received, ReceivedBytes& out);

    Charset charset_ = Charset::Cp437;
    uint32_t codePoint_ = 0;
    unsigned remaining_ = 0;  // continuation bytes still expected
};

}  // namespace host::line
