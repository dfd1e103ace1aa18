#include "host/config/Settings.h"

#include <array>

#include "pc/config/SettingValues.h"
#include "pc/trace/Trace.h"

namespace host {
namespace {

using pc::Choose;
using pc::Upper;

constexpr unsigned long kLargestNode = 999;
// sockaddr_un's path holds 108 bytes with the NUL.
constexpr size_t kLongestSocketPath = 107;

std::string Console(Settings& settings, int, const std::string& value) {
    return Choose(value, settings.console, {{"TERMINAL", ConsoleKind::Terminal}, {"NONE", ConsoleKind::None}});
}

std::string ComLine(Settings& settings, int port, const std::string& value) {
    settings.lines[port] = value.empty() ? "none" : value;
    return "";
}

// "FILE" or "FILE:category,category"
std::string TraceFile(Settings& settings, int, const std::string& value) {
    if (value.empty() || Upper(value) == "OFF") {
        settings.traceFile.clear();
        return "";
    }
    size_t colon = value.rfind(':');
    settings.traceFile = colon == std::string::npos ? value : value.substr(0, colon);
    std::string categories = colon == std::string::npos ? "all" : value.substr(colon + 1);
    if (settings.traceFile.empty()) return "no trace file named";
    if (!pc::trace::ParseCategories(categories, settings.traceCategories))
        return "'" + categories + "' is not a list of all, ports, ints, dos";
    return "";
}

// "%n" the node, "%t" the start time, "%%" a percent sign; any other "%" is a slip.
std::string Record(Settings& settings, int, const std::string& value) {
    settings.recordPattern = Upper(value) == "OFF" ? "" : value;
    for (size_t at = value.find('%'); at != std::string::npos; at = value.find('%', at + 2)) {
        char code = at + 1 < value.size() ? value[at + 1] : '\0';
        if (code != 'n' && code != 't' && code != '%')
            return "'%" + std::string(1, code) + "' in the file name is neither %n (node) nor %t (start time)";
    }
    return "";
}

std::string RecordKeys(Settings& settings, int, const std::string& value) {
    return pc::OnOrOff(value, settings.recordKeys);
}

std::string Monitor(Settings& settings, int, const std::string& value) {
    settings.monitorPath = Upper(value) == "OFF" ? "" : value;
    if (value.empty()) return "no socket path named";
    if (value.size() > kLongestSocketPath) return "longer than a Unix socket's path may be (107 bytes)";
    return "";
}

std::string Node(Settings& settings, int, const std::string& value) {
    unsigned long number = 0;
    if (!pc::ParseUnsigned(value, kLargestNode, number)) return "not a node number up to 999: '" + value + "'";
    settings.node = unsigned(number);
    return "";
}

std::string Bell(Settings& settings, int, const std::string& value) { return pc::OnOrOff(value, settings.bell); }

using enum pc::SettingKind;
using enum pc::SettingFamily;

// In the README's order.
constexpr std::array<pc::SettingRow<Settings>, 8> kRows = {{
    {{"CONSOLE", Single, Choice, "`terminal` (draw the PC screen here), `none` (headless)", "terminal",
      "`terminal` when standard output is a terminal"},
     Console},
    {{"COM", ComPorts, Line, "the line attached to the port", "none", ""}, ComLine},
    {{"TRACE", Single, Trace,
      "`FILE` or `FILE:categories` (`all`, or of `ports`, `ints`, `dos` joined by commas), `off`", "off", ""},
     TraceFile},
    {{"RECORD", Single, FileName,
      "`FILE`: the call as the caller sees it, an asciicast v2 file (`%n` the node, `%t` the start time), `off`",
      "off", ""},
     Record},
    {{"RECORD_KEYS", Single, Choice, "`on`, `off`: the recording also holds the caller's keys", "off", ""},
     RecordKeys},
    {{"MONITOR", Single, SocketPath,
      "`PATH`: a Unix socket (owner only) where `build/varnoll-attach PATH` shows the screen and takes local keys, "
      "`off`",
      "off", ""},
     Monitor},
    {{"NODE", Single, Number, "the node the board runs the door on, for `%n`", "0", ""}, Node},
    {{"BELL", Single, Choice, "`on`, `off`: the sysop's terminal rings its bell when the PC's speaker sounds", "on",
      ""},
     Bell},
}};

}  // namespace

std::span<const pc::SettingRow<Settings>> SettingsTable() { return kRows; }

}  // namespace host
