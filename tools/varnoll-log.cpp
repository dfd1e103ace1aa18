// The application log for the sysop:
//
//   varnoll-log check LOG           how many whole applications, where a torn one is
//   varnoll-log list LOG            one line an application
//   varnoll-log show LOG N          application N whole
//   varnoll-log export LOG --json   every application, field by field
//   varnoll-log export LOG --csv
//
// check reads the log alone; list, show and export also the applications in
// files of their own beside it (DDHHMMSS.APn), numbered after the log's. A torn
// application (cut short by a power loss, or by an older door killed while it
// wrote) is listed with what it holds and marked torn. Every file is opened
// read-only. Exit status 0 when nothing read is torn, 1 when something is (for
// show: the one shown), 2 when the log or a file beside it cannot be read, or
// for a bad command or N.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationLog.h"
#include "app/LogCheck.h"
#include "app/LogFields.h"
#include "tools/logview/LogExport.h"
#include "tools/logview/LogSources.h"
#include "tools/logview/TerminalText.h"

namespace {

using logview::Applications;
using logview::Codeset;
using logview::Listed;

constexpr int kWhole = 0, kTorn = 1, kCannotRead = 2;

int Usage() {
    std::fprintf(stderr,
                 "usage: varnoll-log check LOG\n"
                 "       varnoll-log list LOG\n"
                 "       varnoll-log show LOG N\n"
                 "       varnoll-log export LOG --json|--csv\n");
    return kCannotRead;
}

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int Check(const std::string& log) {
    Applications read = logview::ReadApplications(log, logview::OwnFiles::Without);
    if (!read.logRead) {
        std::fprintf(stderr, "varnoll-log: cannot read %s\n", read.unreadable.front().c_str());
        return kCannotRead;
    }
    size_t whole = 0, torn = 0;
    for (const Listed& one : read.listed) (one.application.Torn() ? torn : whole) += 1;
    std::printf("%s: %zu whole application%s, %zu torn\n", log.c_str(), whole, whole == 1 ? "" : "s", torn);
    for (const Listed& one : read.listed)
        if (one.application.Torn())
            std::printf("torn application at line %zu (byte %zu): %zu of %zu lines whole\n", one.application.line,
                        one.application.byte, one.application.lines.size(), app::kLogEntryLines);
    return torn ? kTorn : kWhole;
}

// The status for what was read: a file that could not be read outweighs a torn application.
int StatusOf(const Applications& read, bool torn) {
    for (const std::string& unreadable : read.unreadable)
        std::fprintf(stderr, "varnoll-log: cannot read %s\n", unreadable.c_str());
    return !read.unreadable.empty() ? kCannotRead : torn ? kTorn : kWhole;
}

std::string WhenOf(const Listed& one) {
    if (!one.own) return "-";
    char when[32];
    std::snprintf(when, sizeof when, "day %02d %s", one.own->day, one.own->time.c_str());
    return when;
}

std::string NoteOf(const Listed& one) {
    if (one.application.Torn())
        return "torn, " + std::to_string(one.application.lines.size()) + " of " + std::to_string(app::kLogEntryLines) +
               " lines whole";
    return one.own ? "own file " + one.file.filename().string() : "";
}

size_t FieldIndex(const std::string& name) {
    const std::vector<std::string>& names = app::LogFieldNames();
    return size_t(std::find(names.begin(), names.end(), name) - names.begin());
}

// Columns padded to their widest cell, as the terminal shows them.
void PrintTable(const std::vector<std::vector<std::string>>& rows, Codeset codeset) {
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], logview::Columns(row[i], codeset));
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - logview::Columns(row[i], codeset) + 2, ' ');
        }
        while (line.ends_with(' ')) line.pop_back();
        Print(line + "\n");
    }
}

int List(const std::string& log) {
    Applications read = logview::ReadApplications(log, logview::OwnFiles::With);
    if (!read.logRead) return StatusOf(read, false);
    const Codeset codeset = logview::LocaleCodeset();
    std::vector<std::vector<std::string>> rows = {{"N", "WHEN", "NODE", "HANDLE", "REAL NAME", "APPLYING FOR", "NOTE"}};
    for (size_t i = 0; i < read.listed.size(); ++i) {
        const Listed& one = read.listed[i];
        const std::vector<std::optional<std::string>> values = app::LogFieldValues(one.application);
        auto field = [&](const char* name) {
            return logview::ForTerminal(values[FieldIndex(name)].value_or(""), codeset);
        };
        rows.push_back({std::to_string(i + 1), WhenOf(one), one.own ? std::to_string(one.own->node) : "-",
                        field("Handle"), field("RealName"), field("ApplyingFor"), NoteOf(one)});
    }
    PrintTable(rows, codeset);
    return StatusOf(read, read.AnyTorn());
}

// N as the sysop typed it: a number from 1 to the count, or nothing.
std::optional<size_t> NumberOf(const std::string& text, size_t count) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    size_t number = std::stoul(text);
    if (number < 1 || number > count) return std::nullopt;
    return number;
}

int Show(const std::string& log, const std::string& wanted) {
    Applications read = logview::ReadApplications(log, logview::OwnFiles::With);
    if (!read.logRead) return StatusOf(read, false);
    std::optional<size_t> number = NumberOf(wanted, read.listed.size());
    if (!number) {
        const Codeset codeset = logview::LocaleCodeset();
        std::fprintf(stderr, "varnoll-log: no application %s: %s holds %zu (1 to %zu)\n",
                     logview::ForTerminal(wanted, codeset).c_str(), log.c_str(), read.listed.size(),
                     read.listed.size());
        return kCannotRead;
    }
    const Codeset codeset = logview::LocaleCodeset();
    const Listed& one = read.listed[*number - 1];
    std::string heading = "application " + std::to_string(*number) + " of " + std::to_string(read.listed.size()) + ": ";
    heading += one.own
                   ? "own file " + one.file.string() + ", " + WhenOf(one) + ", node " + std::to_string(one.own->node)
                   : log + ", line " + std::to_string(one.application.line);
    if (one.application.Torn()) heading += "; " + NoteOf(one);
    Print(logview::ForTerminal(heading, codeset) + "\n\n");
    for (std::string_view line : one.application.lines) Print(logview::ForTerminal(line, codeset) + "\n");
    if (one.application.Torn()) Print(logview::ForTerminal(one.application.cut, codeset) + "[torn here]\n");
    return StatusOf(read, one.application.Torn());
}

int Export(const std::string& log, const std::string& format) {
    if (format != "--json" && format != "--csv") return Usage();
    Applications read = logview::ReadApplications(log, logview::OwnFiles::With);
    if (!read.logRead) return StatusOf(read, false);
    Print(format == "--json" ? logview::ExportJson(read.listed) : logview::ExportCsv(read.listed));
    return StatusOf(read, read.AnyTorn());
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "check") return Check(args[1]);
    if (args.size() == 2 && args[0] == "list") return List(args[1]);
    if (args.size() == 3 && args[0] == "show") return Show(args[1], args[2]);
    if (args.size() == 3 && args[0] == "export") return Export(args[1], args[2]);
    return Usage();
}
