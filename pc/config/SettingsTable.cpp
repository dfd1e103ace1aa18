#include "pc/config/SettingsTable.h"

#include "pc/trace/Trace.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace pc {
namespace {

constexpr unsigned kLongestNumber = 9;
constexpr unsigned long kLargestEmsKb = 32768;
constexpr unsigned long kLargestXmsKb = 65535;
constexpr double kFastestClockRate = 100000;
constexpr unsigned long kLargestNode = 999;
// sockaddr_un's path holds 108 bytes with the NUL.
constexpr size_t kLongestSocketPath = 107;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

bool ParseUnsigned(const std::string& text, unsigned long maximum, unsigned long& value) {
    if (text.empty() || text.size() > kLongestNumber ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    value = std::stoul(text);
    return value <= maximum;
}

template <typename Value>
std::string Choose(const std::string& value, Value& into, std::initializer_list<std::pair<const char*, Value>> choices) {
    std::string upper = Upper(value);
    std::string names;
    for (const auto& [name, choice] : choices) {
        if (upper == name) {
            into = choice;
            return "";
        }
        names += names.empty() ? name : std::string(", ") + name;
    }
    return "'" + upper + "' is not one of " + names;
}

std::string Kilobytes(const std::string& value, unsigned long maximum, unsigned& into) {
    unsigned long kb = 0;
    if (!ParseUnsigned(value, maximum, kb)) return "not a size in KB from 0 to " + std::to_string(maximum) + ": '" + value + "'";
    into = unsigned(kb);
    return "";
}

std::string Console(Settings& settings, int, const std::string& value) {
    return Choose(value, settings.console, {{"TERMINAL", ConsoleKind::Terminal}, {"NONE", ConsoleKind::None}});
}

std::string ClockKind(Settings& settings, int, const std::string& value) {
    return Choose(value, settings.clock.kind, {{"HOST", clock::Kind::Host}, {"VIRTUAL", clock::Kind::Virtual}});
}

std::string ClockStart(Settings& settings, int, const std::string& value) {
    if (!clock::ParseStartTime(value, settings.clock.startLocalUs))
        return "not a time (YYYY-MM-DD HH:MM:SS or HH:MM:SS): '" + value + "'";
    return "";
}

std::string ClockRate(Settings& settings, int, const std::string& value) {
    char* end = nullptr;
    double rate = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !(rate > 0) || rate > kFastestClockRate)
        return "not a positive number up to 100000: '" + value + "'";
    settings.clock.rate = rate;
    return "";
}

std::string Drive(Settings& settings, int letter, const std::string& value) {
    if (value.empty()) return "empty directory";
    settings.dos.drives[char(letter)] = value;
    return "";
}

std::string ComLine(Settings& settings, int port, const std::string& value) {
    settings.lines[port] = value.empty() ? "none" : value;
    return "";
}

std::string Uart(Settings& settings, int port, const std::string& value) {
    using enum uart::UartKind;
    return Choose(value, settings.uarts[port],
                  {{"8250", Uart8250}, {"16450", Uart16450}, {"16550", Uart16550}, {"16550A", Uart16550A}});
}

std::string Fossil(Settings& settings, int, const std::string& value) {
    return Choose(value, settings.fossil.on, {{"ON", true}, {"OFF", false}});
}

std::string FossilBuffer(const std::string& value, uint16_t& into) {
    unsigned long bytes = 0;
    if (!ParseUnsigned(value, UINT16_MAX, bytes) || bytes < fossil::kSmallestBufferBytes)
        return "not a buffer size in bytes from " + std::to_string(fossil::kSmallestBufferBytes) + " to 65535: '" + value + "'";
    into = uint16_t(bytes);
    return "";
}

std::string FossilReceive(Settings& settings, int, const std::string& value) {
    return FossilBuffer(value, settings.fossil.receiveBytes);
}

std::string FossilSend(Settings& settings, int, const std::string& value) {
    return FossilBuffer(value, settings.fossil.sendBytes);
}

std::string Ems(Settings& settings, int, const std::string& value) {
    return Kilobytes(value, kLargestEmsKb, settings.emsKb);
}

std::string Xms(Settings& settings, int, const std::string& value) {
    return Kilobytes(value, kLargestXmsKb, settings.xmsKb);
}

std::string Video(Settings& settings, int, const std::string& value) {
    using enum video::VideoAdapter;
    return Choose(value, settings.video, {{"VGA", Vga}, {"EGA", Ega}, {"CGA", Cga}, {"MDA", Mda}});
}

std::string DosVersion(Settings& settings, int, const std::string& value) {
    unsigned major = 0, minor = 0;
    char tail = 0;
    if (std::sscanf(value.c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major < 2 || major > 9 || minor > 99)
        return "not a DOS version such as 3.30: '" + value + "'";
    settings.dos.major = uint8_t(major);
    settings.dos.minor = uint8_t(minor);
    return "";
}

std::string Model(Settings& settings, int, const std::string& value) {
    return Choose(value, settings.model, {{"AT", MachineModel::At}, {"PS/2", MachineModel::Ps2}, {"PS2", MachineModel::Ps2}});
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
    if (!trace::ParseCategories(categories, settings.traceCategories))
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
    return Choose(value, settings.recordKeys, {{"ON", true}, {"OFF", false}});
}

std::string Monitor(Settings& settings, int, const std::string& value) {
    settings.monitorPath = Upper(value) == "OFF" ? "" : value;
    if (value.empty()) return "no socket path named";
    if (value.size() > kLongestSocketPath) return "longer than a Unix socket's path may be (107 bytes)";
    return "";
}

std::string Node(Settings& settings, int, const std::string& value) {
    unsigned long number = 0;
    if (!ParseUnsigned(value, kLargestNode, number)) return "not a node number up to 999: '" + value + "'";
    settings.node = unsigned(number);
    return "";
}

std::string FaultWrite(Settings& settings, int, const std::string& value) {
    unsigned long number = 0;
    if (!ParseUnsigned(value, UINT32_MAX, number)) return "not a write number: '" + value + "'";
    settings.dos.faultWrite = unsigned(number);
    return "";
}

using enum SettingKind;
using enum SettingFamily;

// In the README's order.
constexpr std::array kRows = {
    SettingRow{"CONSOLE", Single, Choice, "`terminal` (draw the PC screen here), `none` (headless)", "terminal",
               "`terminal` when standard output is a terminal", Console},
    SettingRow{"CLOCK", Single, Choice, "`host`, `virtual` (time moves only when the PC idles; for tests)", "host", "",
               ClockKind},
    SettingRow{"CLOCK_START", Single, Time, "`YYYY-MM-DD HH:MM[:SS]` or `HH:MM[:SS]`: the PC's time at start", "",
               "the host's local time", ClockStart},
    SettingRow{"CLOCK_RATE", Single, Number, "machine seconds per real second (60 shows a 3-minute timeout in 3 s)",
               "1", "", ClockRate},
    SettingRow{"DRIVE_", DriveLetters, Directory, "host directory behind the drive", "", "C: is `/`", Drive},
    SettingRow{"COM", ComPorts, Line, "the line attached to the port", "none", "", ComLine},
    SettingRow{"UART", ComPorts, Choice, "`8250`, `16450`, `16550`, `16550A`", "16550A", "", Uart},
    SettingRow{"FOSSIL", Single, Choice, "`on`, `off`: a FOSSIL driver (revision 5) on int 14h for COM1-COM8", "off", "",
               Fossil},
    SettingRow{"FOSSIL_RX", Single, Number, "the FOSSIL's receive buffer per port, 64-65535 bytes", "4096", "",
               FossilReceive},
    SettingRow{"FOSSIL_TX", Single, Number, "the FOSSIL's send buffer per port, 64-65535 bytes", "4096", "",
               FossilSend},
    SettingRow{"EMS_KB", Single, Number,
               "size of expanded memory (EMS 4.0, int 67h) in KB, `0` for none; the DOS shell swaps the door there first",
               "0", "", Ems},
    SettingRow{"XMS_KB", Single, Number,
               "size of extended memory (XMS 3.0) in KB, `0` for none; the DOS shell's second choice", "0", "", Xms},
    SettingRow{"VIDEO", Single, Choice, "`VGA`, `EGA`, `CGA`, `MDA` (MDA starts monochrome)", "VGA", "", Video},
    SettingRow{"DOS_VERSION", Single, Version,
               "the version DOS reports, such as `3.30`; below 3 the swap file is named `BRAVIO.SWP` (then `.SWQ` ...) "
               "instead of by DOS",
               "3.30", "", DosVersion},
    SettingRow{"MODEL", Single, Choice, "`AT`, `PS/2` (Micro Channel)", "AT", "", Model},
    SettingRow{"TRACE", Single, Trace, "`FILE` or `FILE:categories` (`all`, or of `ports`, `ints`, `dos` joined by commas), `off`", "off", "", TraceFile},
    SettingRow{"RECORD", Single, FileName,
               "`FILE`: the call as the caller sees it, an asciicast v2 file (`%n` the node, `%t` the start time), "
               "`off`",
               "off", "", Record},
    SettingRow{"RECORD_KEYS", Single, Choice, "`on`, `off`: the recording also holds the caller's keys", "off", "",
               RecordKeys},
    SettingRow{"MONITOR", Single, SocketPath,
               "`PATH`: a Unix socket (owner only) where `build/varnoll-attach PATH` shows the screen and takes "
               "local keys, `off`",
               "off", "", Monitor},
    SettingRow{"NODE", Single, Number, "the node the board runs the door on, for `%n`", "0", "", Node},
    SettingRow{"FAULT_WRITE", Single, Number,
               "for tests: the PC dies, as by `kill -9`, at its N-th write to a host file; `0` never", "0", "",
               FaultWrite},
};

// The member a family key names after its stem: 0-7 for COM1-8, the letter for a drive.
bool Member(SettingFamily family, std::string_view rest, int& member) {
    if (rest.size() != 1) return false;
    char index = rest[0];
    if (family == ComPorts && index >= '1' && index <= '8') {
        member = index - '1';
        return true;
    }
    if (family == DriveLetters && std::isalpha((unsigned char)index)) {
        member = index;
        return true;
    }
    return false;
}

std::string ReadmeNames(const SettingRow& row) {
    std::string name = "`PC_" + std::string(row.key);
    switch (row.family) {
        case Single: return name + "`";
        case ComPorts: return name + "1` ... " + name + "8`";
        case DriveLetters: return name + "C`, " + name + "D`, ...";
    }
    return name;
}

}  // namespace

std::span<const SettingRow> SettingsTable() { return kRows; }

const SettingRow* FindSetting(const std::string& key, int& member) {
    for (const SettingRow& row : kRows) {
        member = 0;
        if (row.family == Single ? key == row.key
                                 : key.starts_with(row.key) && Member(row.family, std::string_view(key).substr(row.key.size()), member))
            return &row;
    }
    return nullptr;
}

std::string ReadmeLine(const SettingRow& row) {
    std::string defaultText = row.defaultText.empty() ? "`" + std::string(row.defaultValue) + "`" : std::string(row.defaultText);
    return "| " + ReadmeNames(row) + " | " + std::string(row.values) + " | " + defaultText + " |";
}

}  // namespace pc
