#include "app/LogCheck.h"

#include <string>

#include "app/ApplicationLog.h"

namespace app {
namespace {

// The one line whose fixed text has an answer inside it: the group is followed by "]".
constexpr size_t kGroupLine = 20;

struct Line {
    std::string_view text;
    size_t byte = 0;
    bool ended = false;  // by CR LF
};

std::vector<Line> LinesOf(std::string_view log) {
    std::vector<Line> lines;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find("\r\n", at);
        bool ended = end != std::string_view::npos;
        std::string_view text = log.substr(at, ended ? end - at : std::string_view::npos);
        // A CR of its own: a line cut between CR and LF, and its CR LF added after it.
        if (text.ends_with('\r')) text.remove_suffix(1);
        lines.push_back({text, at, ended});
        if (!ended) break;
        at = end + 2;
    }
    return lines;
}

// Every line of an application begins with the same line of an empty one: a
// label, or the whole fixed text; an empty one stays empty.
bool Fits(const Line& line, const std::string& pattern, size_t index) {
    if (!line.ended) return false;
    if (index == kGroupLine) {
        std::string_view opening(pattern.data(), pattern.size() - 1);
        return line.text.starts_with(opening) && line.text.ends_with("]");
    }
    return pattern.empty() ? line.text.empty() : line.text.starts_with(pattern);
}

// The first line of an application, or the start of one cut inside it. At the
// log's end any start of it counts; a line that was ended later (the next block
// was put on a fresh line) must reach past the first line's indent, or a line of
// spaces would count.
bool Opens(const Line& line, const std::string& first) {
    if (line.text.empty() || !std::string_view(first).starts_with(line.text)) return false;
    return !line.ended || line.text.size() > first.find_first_not_of(' ');
}

}  // namespace

bool LoggedApplication::Torn() const { return lines.size() < kLogEntryLines; }

std::vector<LoggedApplication> ReadLog(std::string_view log) {
    const std::vector<std::string> pattern = LogEntry(Application{}, "");
    const std::vector<Line> lines = LinesOf(log);
    std::vector<LoggedApplication> applications;
    for (size_t at = 0; at < lines.size();) {
        if (!Opens(lines[at], pattern[0])) {
            ++at;
            continue;
        }
        LoggedApplication application{at + 1, lines[at].byte, {}, {}};
        for (size_t next = 0;
             next < pattern.size() && at + next < lines.size() && Fits(lines[at + next], pattern[next], next); ++next)
            application.lines.push_back(lines[at + next].text);
        const size_t fitting = application.lines.size();
        at += fitting;
        if (application.Torn()) {
            bool cutInside = at < lines.size() && !lines[at].ended;
            if (cutInside) application.cut = lines[at].text;
            at += cutInside || fitting == 0 ? 1 : 0;
        }
        applications.push_back(std::move(application));
    }
    return applications;
}

LogReport CheckLog(std::string_view log) {
    LogReport report;
    for (const LoggedApplication& application : ReadLog(log)) {
        if (application.Torn())
            report.torn.push_back({application.line, application.byte, application.lines.size()});
        else
            ++report.whole;
    }
    return report;
}

}  // namespace app
