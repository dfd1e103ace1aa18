#include "pc/trace/Trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/clock/Clock.h"

namespace pc::trace {
namespace {

std::FILE* file = nullptr;
uint8_t traced = 0;

double Seconds() { return double(clock::RecentNowUs()) / 1e6; }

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
    file = std::fopen(name.c_str(), "w");
    if (!file) return "PC_TRACE: " + name + ": " + std::strerror(errno);
    traced = categories;
    return "";
}

void CloseTrace() {
    if (file) std::fclose(file);
    file = nullptr;
    traced = 0;
}

bool Tracing(Category category) { return traced & category; }

void TracePort(const char* direction, uint16_t port, uint8_t value) {
    std::fprintf(file, "%.6f port %s %04Xh %02Xh\n", Seconds(), direction, port, value);
}

void TraceInterrupt(uint8_t vector, const Registers& registers) {
    std::fprintf(file, "%.6f int %02Xh AX=%04Xh BX=%04Xh CX=%04Xh DX=%04Xh\n", Seconds(), vector, registers.ax,
                 registers.bx, registers.cx, registers.dx);
}

void TraceDosCall(const Registers& before, const Registers& after) {
    std::fprintf(file, "%.6f dos %02Xh AX=%04Xh BX=%04Xh CX=%04Xh DX=%04Xh -> AX=%04Xh %s\n", Seconds(),
                 before.ax >> 8, before.ax, before.bx, before.cx, before.dx, after.ax,
                 after.Carry() ? "failed" : "done");
}

}  // namespace pc::trace
