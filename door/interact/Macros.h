#pragma once
#include "support/text/ShortString.h"

// Text macros: a name between two "@", such as @USERNAME@, replaced by the
// caller's or the board's data as a text is written.
namespace door {

// Replaces the first @CLREOL@, then macro after macro from the left, and stops
// at the first "@" that starts no known macro; the rest stays as it was.
// Inserted values are never scanned again, so a caller named "@USERNAME@"
// cannot make the expansion run without end. @CONFNAME@, @TOTALSCALLS@ and
// @TODAYCALLS@ read their host files on every use.
void ExpandMacros(support::Text& text);

}  // namespace door
