#pragma once
#include "support/text/ShortString.h"

// Colour codes in the door's texts: pipe codes ("|" and two decimal digits) and
// @X codes ("@X" and a decimal and a hexadecimal digit), both turned into ANSI
// colour text. With ANSI off every code is removed and nothing takes its place.
namespace door {

struct ExpansionSwitches {
    bool PipeCodesEnabled = true;
    bool MacrosEnabled = true;
    bool AtXCodesEnabled = true;
};

// The kit-wide switches the write path reads; an application may turn them off.
ExpansionSwitches& Expansions();
void ResetExpansionSwitches();

// A "|" not followed by a code passes through, as does an "@" that starts none.
void ExpandPipeCodes(support::Text& text);
void ExpandAtXCodes(support::Text& text);

}  // namespace door
