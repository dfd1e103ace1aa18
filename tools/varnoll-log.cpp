// What an application log holds, for a sysop who wants to know whether it is whole:
//
//   varnoll-log check APPLY.LOG
//
// prints how many whole applications the log holds and, for every torn one
// (cut short by a power loss, or by an older door killed while it wrote), the
// line and byte where it starts and how many of its 59 lines are there whole. Exit
// status 0 when nothing is torn, 1 when something is, 2 when the log cannot be read.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/ApplicationLog.h"
#include "app/LogCheck.h"

namespace {

constexpr int kWhole = 0, kTorn = 1, kCannotRead = 2;

int Usage() {
    std::fprintf(stderr, "usage: varnoll-log check LOG\n");
    return kCannotRead;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "check") return Usage();
    std::ifstream file(argv[2], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "varnoll-log: cannot read %s\n", argv[2]);
        return kCannotRead;
    }
    std::stringstream text;
    text << file.rdbuf();
    app::LogReport report = app::CheckLog(text.str());
    std::printf("%s: %zu whole application%s, %zu torn\n", argv[2], report.whole, report.whole == 1 ? "" : "s",
                report.torn.size());
    for (const app::TornApplication& torn : report.torn)
        std::printf("torn application at line %zu (byte %zu): %zu of %zu lines whole\n", torn.line, torn.byte, torn.lines,
                    app::kLogEntryLines);
    return report.torn.empty() ? kWhole : kTorn;
}
