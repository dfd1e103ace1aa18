// The line's rules alone, without a socket: the door's bytes through
// LineRules::Send to the host's side, for a CP437 telnet caller and for a
// UTF-8 caller whose VT terminal gets DOS ANSI carried over. Their speed is
// what the line can carry at most; the whole door's file display is in
// LineBench.
#include <benchmark/benchmark.h>

#include <string>

#include "host/line/LineRules.h"

namespace {

constexpr size_t kStreamBytes = 1 << 20;

// Full rows of CP437 art with colour changes, a cursor move and a clear now and then.
const std::string& DoorStream() {
    static const std::string stream = [] {
        std::string text;
        for (int row = 0; text.size() < kStreamBytes; ++row) {
            text += "\x1B[0;1;3" + std::to_string(row % 8) + ";4" + std::to_string(row % 3) + "m";
            for (int column = 0; column < 80; ++column) text += char(0xB0 + (row + column) % 48);
            text += "\r\n";
            if (row % 25 == 24) text += "\x1B[2J\x1B[12;40H\x04\xFF";
        }
        return text;
    }();
    return stream;
}

void Carry(benchmark::State& state, host::line::LineKind kind, host::line::CharsetChoice charset) {
    host::line::LineSpec spec;
    spec.kind = kind;
    spec.charset = charset;
    const std::string& door = DoorStream();
    size_t out = 0;
    for (auto _ : state) {
        host::line::LineRules rules(spec, host::line::DtrRule::HangsUp);
        rules.Connected(0);
        for (char c : door) {
            rules.Send(uint8_t(c));
            if (rules.OutputPending() >= host::line::kCtsHighWater) {
                out += rules.OutputPending();
                rules.Sent(rules.OutputPending());
            }
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(door.size()));
}

void LineRulesCp437Telnet(benchmark::State& state) {
    Carry(state, host::line::LineKind::TelnetFd, host::line::CharsetChoice::Cp437);
}
void LineRulesUtf8Vt(benchmark::State& state) {
    Carry(state, host::line::LineKind::TelnetFd, host::line::CharsetChoice::Utf8);
}
BENCHMARK(LineRulesCp437Telnet)->Unit(benchmark::kMillisecond);
BENCHMARK(LineRulesUtf8Vt)->Unit(benchmark::kMillisecond);

}  // namespace
