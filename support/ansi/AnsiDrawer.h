#pragma once
#include "support/ansi/AnsiParser.h"

// The door's DOS ANSI carried out on the local console: cursor moves, erases
// on an 80-column screen in the window's rows, the SGR modes kept across
// sequences, the saved cursor; a sequence it does not know shows as text.
namespace support::ansi {

// The SGR modes kept across sequences.
struct RenditionModes {
    bool reverse = false;  // SGR 7: the attribute is kept with its nibbles swapped
    bool bright = false;   // SGR 1 (and 4): foreground bit 3 forced on
    bool blink = false;    // SGR 5 (and 6): bit 7 forced on
};

class AnsiDrawer {
public:
    void Print(std::string_view text);
    void Control(char control);
    void Sequence(const ControlSequence& sequence);

private:
    void SetGraphicRendition(const ControlSequence& sequence);

    RenditionModes modes_;
    int savedColumn_ = 1;
    int savedRow_ = 1;
};

}  // namespace support::ansi
