#include "pc/trace/Trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "pc/clock/Clock.h"
#include "pc/machine/Machine.h"
#include "pc/trace/HostTraceFile.h"

namespace pc::trace {
uint8_t detail::traced = 0;

namespace {

using detail::traced;

double Seconds() { return double(clock::RecentNowUs()) / 1e6; }

// One line formatted here, written by the host. The longest, a DOS call's, is
// under 100 characters.
[[gnu::format(printf, 1, 2)]] void WriteLine(const char* format, ...) {
    char line[160];
    va_list values;
    va_start(values, format);
    int length = std::vsnprintf(line, sizeof line, format, values);
    va_end(values);
    if (length > 0) host::WriteTraceLine({line, std::min(size_t(length), sizeof line - 1)});
}

}  // namespace

bool ParseCategories(const std::string& text, uint8_t& categories) {
    categories = 0;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (name == "all") categories |= kAll;
        else if (name == "ports") categories |= kPorts;
        else if (name == "ints") categories |= kInterrupts;
        else if (name == "dos") categories |= kDosCalls;
        else return false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

std::string OpenTrace(const std::string& name, uint8_t categories) {
    CloseTrace();
    if (name.empty()) return "";
    if (std::string reason = host::OpenTraceFile(name); !reason.empty()) return "PC_TRACE: " + name + ": " + reason;
    traced = categories;
    pc::detail::PortTracingChanged();
    return "";
}

void CloseTrace() {
    host::CloseTraceFile();
    traced = 0;
    pc::detail::PortTracingChanged();
}

void TracePort(const char* direction, uint16_t port, uint8_t value) {
    WriteLine("%.6f port %s %04Xh %02Xh\n", Seconds(), direction, port, value);
}

void TraceInterrupt(uint8_t vector, const Registers& registers) {
    WriteLine("%.6f int %02Xh AX=%04Xh BX=%04Xh CX=%04Xh DX=%04Xh\n", Seconds(), vector, registers.ax,
              registers.bx, registers.cx, registers.dx);
}

void TraceDosCall(const Registers& before, const Registers& after) {
    WriteLine("%.6f dos %02Xh AX=%04Xh BX=%04Xh CX=%04Xh DX=%04Xh -> AX=%04Xh %s\n", Seconds(),
              before.ax >> 8, before.ax, before.bx, before.cx, before.dx, after.ax, after.Carry() ? "failed" : "done");
}

}  // namespace pc::trace
