#pragma once
#include <cstdint>

#include "support/text/ShortString.h"

// The one-line field editor the door reads every answer with, drawn on both
// screens. The caller's text is data: it is echoed exactly as typed, never
// taken for colour codes or macros.
namespace door {

enum class Clear : bool { No, Yes };       // Yes: the field starts empty
enum class UpperCase : bool { No, Yes };   // Yes: typed a-z become A-Z

// Edits value in place in a field of maxLen (1-255) columns starting at the
// cursor; the empty part shows fillChar. Ends on Enter (the edited text) or Esc
// (the value as it started); the cursor is then at the start of the next line.
void InputField(support::Text& value, uint8_t maxLen, Clear clear, UpperCase upperCase, uint8_t fillChar);

// The last field was left with Esc.
bool InputEscaped();
void ResetInputField();

}  // namespace door
