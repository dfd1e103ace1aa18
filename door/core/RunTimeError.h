#pragma once
#include <cstdint>
#include <string>

#include "support/runtime/Termination.h"

// The report of a run-time error that the exit procedure found pending: shown
// on both screens so the caller is not left with a dead line, then forgotten,
// so the door ends with error level 0 and the BBS goes on.
namespace door {

// "DOS ERROR", "I/O ERROR", "CRITICAL ERROR", "FATAL ERROR" or "UNKNOWN ERROR".
std::string ErrorClass(uint8_t number);
// The readable text of an error number; "Unkown." for numbers without one.
std::string ErrorText(uint8_t number);

// The one-line description: class, text and the pending error's code position
// as SSSS:OOOO.
void ErrorLine(uint8_t number);
// The framed report of the pending error; clears it. Nothing when none is pending.
void ReportRunTimeError();

}  // namespace door
