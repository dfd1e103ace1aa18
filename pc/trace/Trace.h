#pragma once
#include <cstdint>
#include <string>

#include "pc/machine/Registers.h"

// PC_TRACE: what the PC did, line by line, for a sysop who wants to see why a
// caller's screen looks wrong: port reads and writes (the UARTs' registers
// among them), software interrupts, DOS calls with their results. Lines carry
// the machine's time in seconds.
namespace pc::trace {

enum Category : uint8_t { kPorts = 1, kInterrupts = 2, kDosCalls = 4, kAll = kPorts | kInterrupts | kDosCalls };

// "all" or names joined by commas: ports, ints, dos. False for another name.
bool ParseCategories(const std::string& text, uint8_t& categories);

// Opens (truncates) the trace file; an empty name traces nothing. An empty
// string, or why the file cannot be written.
std::string OpenTrace(const std::string& file, uint8_t categories);
void CloseTrace();

namespace detail {
extern uint8_t traced;  // the categories being traced
}
inline bool Tracing(Category category) { return detail::traced & category; }
void TracePort(const char* direction, uint16_t port, uint8_t value);
void TraceInterrupt(uint8_t vector, const Registers& registers);
void TraceDosCall(const Registers& before, const Registers& after);

}  // namespace pc::trace
