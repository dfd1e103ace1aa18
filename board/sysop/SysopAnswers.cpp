/*
 * Builds the sysop page's answers, mostly JSON, from the board's nodes and calls and from the
 * door's application log. Each request about applications reads the log and its marks afresh
 * through ReadAll, so nothing is held between requests and a number means a place in the list as
 * just read. A mark is therefore set by the application's key, not by its number. Text from the
 * log goes through Shown before it enters the JSON, while the exports hand the listed applications
 * to the log viewer's own writers.
 */
#include "board/sysop/SysopAnswers.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/LogFields.h"
#include "board/sysop/ApplicationMarks.h"
#include "board/sysop/DoorLog.h"
#include "tools/logview/LogExport.h"
#include "tools/logview/TerminalText.h"

namespace board::sysop {
namespace {

namespace http = boost::beast::http;
using nlohmann::json;

Answer JsonAnswer(const json& value) {
    // Bytes that are not valid UTF-8 become replacement characters; by default dump would throw on
    // them and the whole answer would be lost.
    return {http::status::ok, "application/json", value.dump(-1, ' ', false, json::error_handler_t::replace), {}};
}

// The log's CP437 as UTF-8 for the page, any control byte shown as \xHH.
std::string Shown(std::string_view cp437) { return logview::ForTerminal(cp437, logview::Codeset::Utf8); }

// The log and what was read of it and beside it, with the marks.
struct Read {
    std::filesystem::path log;
    logview::Applications applications;
    MarksRead marks;
    std::string error;  // the log cannot be found or read
};

Read ReadAll(const std::filesystem::path& doorFolder) {
    Read read;
    DoorLogPath found = FindDoorLog(doorFolder);
    if (found.path.empty()) {
        // The early return leaves the log path and the application list empty; callers look at the
        // error or find nothing in the list.
        read.error = found.error;
        return read;
    }
    read.log = found.path;
    read.applications = logview::ReadApplications(found.path, logview::OwnFiles::With);
    read.marks = ApplicationMarks(MarksPathFor(found.path)).Load();
    return read;
}

// A log not there yet is no fault: the door makes it with its first application.
bool NoLogYet(const Read& read) { return !read.applications.logRead && !std::filesystem::exists(read.log); }

json Problems(const Read& read) {
    json problems = json::array();
    if (!read.error.empty()) problems.push_back(read.error);
    // While the log does not exist yet, failing to read it is expected, so neither that nor a
    // warning about the marks is passed on.
    if (NoLogYet(read)) return problems;
    for (const std::string& unreadable : read.applications.unreadable) problems.push_back("cannot read " + unreadable);
    if (!read.marks.warning.empty()) problems.push_back(read.marks.warning);
    return problems;
}

std::optional<std::string> Field(const std::vector<std::optional<std::string>>& values, const std::string& name) {
    const std::vector<std::string>& names = app::LogFieldNames();
    size_t at = size_t(std::find(names.begin(), names.end(), name) - names.begin());
    // A name not in the list gives the index one past its end, which the bounds test turns into
    // none, as it does a field the application lacks.
    if (at >= values.size() || !values[at]) return std::nullopt;
    return Shown(*values[at]);
}

json Summary(size_t number, const logview::Listed& one, const Marks& marks) {
    std::vector<std::optional<std::string>> values = app::LogFieldValues(one.application);
    std::string key = ApplicationKey(one);
    auto mark = marks.find(key);
    // An application nobody has marked gets a default entry, so the page finds the same members in
    // every summary.
    MarkEntry entry = mark == marks.end() ? MarkEntry{} : mark->second;
    json summary{{"number", number},
                 {"key", key},
                 {"file", one.file.filename().string()},
                 {"line", one.application.line},
                 {"torn", one.application.Torn()},
                 {"linesWhole", one.application.lines.size()},
                 {"handle", Field(values, "Handle").value_or("")},
                 {"realName", Field(values, "RealName").value_or("")},
                 {"applyingFor", Field(values, "ApplyingFor").value_or("")},
                 {"mark", entry.mark},
                 {"note", entry.note},
                 {"changed", entry.changed}};
    summary["own"] = one.own.has_value();
    // Without a file of its own the application has no node or time, and both are sent as null.
    // With one, day 12 and time "14:05" give "day 12 14:05".
    summary["node"] = one.own ? json(one.own->node) : json();
    summary["when"] = one.own ? json("day " + std::to_string(one.own->day) + " " + one.own->time) : json();
    return summary;
}

// N as the list numbers it, from 1.
std::optional<size_t> NumberOf(std::string_view text, size_t count) {
    // Nine digits at most keep stoul from overflowing, and the digit test keeps out signs and
    // spaces that it would accept. With 11 applications, "7" and "007" give 7, while "0", "12" and
    // "+7" give none.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    size_t number = std::stoul(std::string(text));
    if (number < 1 || number > count) return std::nullopt;
    return number;
}

}  // namespace

Answer ErrorAnswer(http::status status, const std::string& text) {
    Answer answer = JsonAnswer(json{{"error", text}});
    answer.status = status;
    return answer;
}

Answer NodesAnswer(const std::vector<NodeStatus>& nodes) {
    json list = json::array();
    for (const NodeStatus& node : nodes)
        list.push_back({{"number", node.number},
                        {"busy", node.busy},
                        {"caller", node.caller},
                        {"line", node.line},
                        {"address", node.address},
                        {"minutes", std::chrono::duration_cast<std::chrono::minutes>(node.inCall).count()}});
    return JsonAnswer(list);
}

Answer CallsAnswer(const RecentCalls& calls) {
    json list = json::array();
    for (const CallRecord& call : calls.Newest()) {
        std::optional<int> level = ErrorLevelOf(call);
        list.push_back({{"when", TimeStamp(call.start)},
                        {"node", call.node},
                        {"address", call.address},
                        {"caller", call.caller},
                        {"ending", call.ending},
                        {"level", level ? json(*level) : json()},
                        {"duration", DurationText(call.duration)}});
    }
    // "kept" is the limit the page can name, not the number of calls in the list.
    return JsonAnswer(json{{"kept", kCallsKept}, {"calls", list}});
}

Answer ApplicationsAnswer(const std::filesystem::path& doorFolder) {
    Read read = ReadAll(doorFolder);
    json list = json::array();
    for (size_t i = 0; i < read.applications.listed.size(); ++i)
        list.push_back(Summary(i + 1, read.applications.listed[i], read.marks.marks));
    // Problems travel beside the list with status 200, so the page can show the applications that
    // were read as well as what could not be.
    return JsonAnswer(json{{"log", read.log.string()}, {"problems", Problems(read)}, {"applications", list}});
}

Answer ApplicationAnswer(const std::filesystem::path& doorFolder, std::string_view wanted) {
    Read read = ReadAll(doorFolder);
    std::optional<size_t> number = NumberOf(wanted, read.applications.listed.size());
    if (!number) return ErrorAnswer(http::status::not_found, "no such application");
    const logview::Listed& one = read.applications.listed[*number - 1];
    json application = Summary(*number, one, read.marks.marks);
    json lines = json::array();
    for (std::string_view line : one.application.lines) lines.push_back(Shown(line));
    application["lines"] = lines;
    application["cut"] = Shown(one.application.cut);
    json fields = json::object();
    std::vector<std::optional<std::string>> values = app::LogFieldValues(one.application);
    // Names and values are matched by index, so LogFieldValues must give one entry for each name,
    // in the same order. A field the application lacks is null here, whereas the summary shows an
    // empty string.
    for (size_t i = 0; i < app::LogFieldNames().size(); ++i)
        fields[app::LogFieldNames()[i]] = values[i] ? json(Shown(*values[i])) : json();
    application["fields"] = fields;
    return JsonAnswer(application);
}

Answer MarkAnswer(const std::filesystem::path& doorFolder, const std::string& body) {
    // With exceptions turned off, a body that is not JSON comes back as a discarded value and is
    // answered as a bad request.
    json request = json::parse(body, nullptr, false);
    // A missing key or mark falls back to null and fails the string test. A missing note falls
    // back to an empty string and passes, but a note sent as null is refused.
    if (request.is_discarded() || !request.is_object() || !request.value("key", json()).is_string() ||
        !request.value("mark", json()).is_string() || !request.value("note", json("")).is_string())
        return ErrorAnswer(http::status::bad_request, "a mark is {key, mark, note}");
    MarkEntry entry{request["mark"], request.value("note", ""), TimeStamp(WallClock::now())};
    std::string key = request["key"];
    if (!IsMarkName(entry.mark)) return ErrorAnswer(http::status::bad_request, "no such mark: " + entry.mark);
    // The limit counts UTF-8 bytes, not characters, so an "é" uses two.
    if (entry.note.size() > kLongestNote)
        return ErrorAnswer(http::status::payload_too_large, "the note is longer than 2000 bytes");
    Read read = ReadAll(doorFolder);
    const auto& listed = read.applications.listed;
    // The page's list may be older than the log, so the key must still belong to an application in
    // it. This also stops the request when no log was found: the list is then empty, and Set is
    // not reached with a path made from an empty one.
    bool there = std::any_of(listed.begin(), listed.end(), [&](const logview::Listed& one) {
        return ApplicationKey(one) == key;
    });
    if (!there) return ErrorAnswer(http::status::conflict, "that application is no longer as it was: reload the list");
    if (std::string fault = ApplicationMarks(MarksPathFor(read.log)).Set(key, entry); !fault.empty())
        return ErrorAnswer(http::status::internal_server_error, fault);
    return JsonAnswer(json{{"key", key}, {"mark", entry.mark}, {"note", entry.note}, {"changed", entry.changed}});
}

Answer ExportAnswer(const std::filesystem::path& doorFolder, ExportFormat format) {
    Read read = ReadAll(doorFolder);
    if (!read.error.empty()) return ErrorAnswer(http::status::not_found, read.error);
    // A log that exists but cannot be read is an error, whereas one not made yet gives an export
    // with no applications. The marks and notes are not part of either format.
    if (!read.applications.logRead && !NoLogYet(read))
        return ErrorAnswer(http::status::internal_server_error, "cannot read " + read.applications.unreadable.front());
    bool csv = format == ExportFormat::Csv;
    Answer answer{http::status::ok, csv ? "text/csv; charset=utf-8" : "application/json",
                  csv ? logview::ExportCsv(read.applications.listed) : logview::ExportJson(read.applications.listed),
                  {}};
    // The attachment header makes the browser save the answer under this name instead of showing
    // it.
    answer.headers.push_back(
        {"Content-Disposition", std::string("attachment; filename=\"applications.") + (csv ? "csv\"" : "json\"")});
    return answer;
}

}  // namespace board::sysop
