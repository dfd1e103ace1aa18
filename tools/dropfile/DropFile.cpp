#include "tools/dropfile/DropFile.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <vector>

#include "pc/config/ShownText.h"

namespace tools {
namespace {

using namespace door;

constexpr char kDosEndOfFile = '\x1A';
constexpr size_t kDoor32Lines = 11;
constexpr size_t kDoorSysShortLines = 31;  // the original form; the extended one has 52
constexpr size_t kDorInfoLines = 12;       // line 13 (-1) is read by nobody
constexpr int kMaxComPort = 8;
constexpr long kLockedRateOfFlag = 19200;  // the 1988 DOOR.SYS: line 5 "Y" means locked at 19200

// A line without its CR and the spaces around it; any other byte is the line's.
std::string Trimmed(std::string_view text) {
    if (text.ends_with('\r')) text.remove_suffix(1);
    size_t first = 0, last = text.size();
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    return std::string(text.substr(first, last - first));
}

bool IsControl(char c) { return (unsigned char)c < 0x20 || c == 0x7F; }

// Digits with an optional minus and nothing else: a NUL or any other byte
// inside is no number, never the number before it.
std::optional<long> WholeNumber(std::string_view text) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = char(std::tolower((unsigned char)c));
    return lower;
}

// A line's text in a fault message, quoted.
constexpr size_t kLongestQuoted = 60;
std::string Quoted(std::string_view text) { return "\"" + pc::ShownText(text, kLongestQuoted) + "\""; }

bool LooksLikeComPort(const std::string& line, std::string_view suffix) {
    std::string text = Lower(line);
    return text.size() == 4 + suffix.size() && text.starts_with("com") && std::isdigit((unsigned char)text[3]) &&
           text.ends_with(suffix);
}

// A drop file's lines by number, from 1, with the first fault kept: a file
// with any fault writes nothing.
class DropLines {
public:
    DropLines(DropFileKind kind, std::string_view contents) : kind_(kind) {
        if (size_t end = contents.find(kDosEndOfFile); end != std::string_view::npos) contents = contents.substr(0, end);
        while (!contents.empty()) {
            size_t end = contents.find('\n');
            lines_.push_back(Trimmed(contents.substr(0, end)));
            contents = end == std::string_view::npos ? std::string_view{} : contents.substr(end + 1);
        }
    }

    size_t Count() const { return lines_.size(); }
    bool Has(size_t line) const { return line <= lines_.size(); }
    bool Need(size_t lines) {
        if (Count() < lines)
            Fail(Count() + 1, "is missing: the file has " + std::to_string(Count()) + " lines, " + std::to_string(lines) +
                            " are needed");
        return Ok();
    }
    const std::string& Text(size_t line) const { return lines_.at(line - 1); }

    std::optional<long> Number(size_t line, const char* what, long low, long high) {
        const std::string& text = Text(line);
        std::optional<long> value = WholeNumber(text);
        if (!value || *value < low || *value > high) {
            Fail(line, Quoted(text) + " is not " + what + " (" + std::to_string(low) + " to " + std::to_string(high) + ")");
            return std::nullopt;
        }
        return value;
    }
    // "COM2" or "COM2:"; 0 is a local call.
    std::optional<int> ComPort(size_t line, std::string_view suffix) {
        if (LooksLikeComPort(Text(line), suffix) && Text(line)[3] <= '0' + kMaxComPort) return Text(line)[3] - '0';
        Fail(line, Quoted(Text(line)) + " is not a COM port (COM0" + std::string(suffix) + " to COM8" +
                       std::string(suffix) + ")");
        return std::nullopt;
    }
    void Fail(size_t line, const std::string& what) {
        if (Ok()) fault_ = std::string(DropFileName(kind_)) + " line " + std::to_string(line) + " " + what;
    }
    bool Ok() const { return fault_.empty(); }
    const std::string& Fault() const { return fault_; }

private:
    DropFileKind kind_;
    std::vector<std::string> lines_;
    std::string fault_;
};

template <class Field>
void SetNumber(DoorInfo& info, Field field, std::optional<long> value) {
    if (value) info.Set(field, decltype(info.Get(field))(*value));
}

void SetNode(ImportedCall& call, std::optional<long> node) {
    if (!node) return;
    call.node = int(*node);
    call.info.Set(doorinfo::kNodeNumber, doorinfo::RecordedNode(call.node));
}

void SetComPort(DoorInfo& info, std::optional<int> port) {
    if (!port) return;
    info.Set(doorinfo::kLocalLogin, uint8_t(*port == 0));
    info.Set(doorinfo::kComPort, uint8_t(*port));
}

// The digits before the text that follows them: "2400 BAUD,N,8,1". A control
// byte right after the digits is no such text.
std::optional<long> LeadingNumber(DropLines& lines, size_t line, const char* what) {
    const std::string& text = lines.Text(line);
    size_t digits = 0;
    while (digits < text.size() && std::isdigit((unsigned char)text[digits])) ++digits;
    if (digits == 0 || digits > 9 || (digits < text.size() && IsControl(text[digits]))) {
        lines.Fail(line, Quoted(text) + " does not start with " + what);
        return std::nullopt;
    }
    return WholeNumber(std::string_view(text).substr(0, digits));
}

// The real name unless the sysop asks for the alias; the other where the one is empty.
const std::string& ChosenName(const std::string& realName, const std::string& alias, NameChoice name) {
    const std::string& chosen = name == NameChoice::Alias ? alias : realName;
    return chosen.empty() ? (name == NameChoice::Alias ? realName : alias) : chosen;
}

// Comm type, handle, baud, BBS id, user record, real name, alias, security
// level, minutes left, emulation, node (DOOR32.SYS revision 1).
void ReadDoor32(DropLines& lines, ImportedCall& call, NameChoice name) {
    enum : long { kLocal = 0, kSerial = 1, kTelnet = 2, kHighestKnown = 4 };  // 3 rlogin, 4 websocket
    DoorInfo& info = call.info;
    std::optional<long> type = lines.Number(1, "a comm type", kLocal, kHighestKnown);
    std::optional<long> handle = lines.Number(2, "a comm handle", 0, INT32_MAX);
    SetNumber(info, doorinfo::kBaudRate, lines.Number(3, "a baud rate", 0, INT32_MAX));
    info.Set(doorinfo::kUserName, ChosenName(lines.Text(6), lines.Text(7), name));
    SetNumber(info, doorinfo::kSecurityLevel, lines.Number(8, "a security level", 0, UINT16_MAX));
    SetNumber(info, doorinfo::kMinutesLeft, lines.Number(9, "a number of minutes", INT16_MIN, INT16_MAX));
    std::optional<long> emulation = lines.Number(10, "an emulation", 0, 4);
    // Avatar, RIP and Max Graphics fall back to ANSI.
    if (emulation) info.Set(doorinfo::kAnsiGraphics, uint8_t(*emulation != 0));
    SetNode(call, lines.Number(11, "a node number", 0, kHighestNode));
    if (!type) return;
    // The door's COM1 is whatever line the sysop attaches to it.
    SetComPort(info, *type == kLocal ? 0 : 1);
    // Newer boards' rlogin and websocket calls are sockets as well.
    if (!handle || *type < kTelnet) return;
    // The caller's terminal is asked whether it speaks UTF-8: a Linux telnet
    // in a UTF-8 terminal and a CP437 BBS program both see the door right.
    call.handle = int(*handle);
    call.line = (*type == kTelnet ? "telnet:fd:" : "tcp:fd:") + std::to_string(*handle) + ",utf8=auto";
}

void ReadDoorSys(DropLines& lines, ImportedCall& call, NameChoice name) {
    DoorInfo& info = call.info;
    SetComPort(info, lines.ComPort(1, ":"));
    SetNumber(info, doorinfo::kBaudRate, lines.Number(2, "a baud rate", 0, INT32_MAX));
    SetNode(call, lines.Number(4, "a node number", 0, kHighestNode));
    // Later boards write the DTE rate; the original a flag for 19200.
    std::string locked = Lower(lines.Text(5));
    if (locked == "y" || locked == "n") info.Set(doorinfo::kLockRate, locked == "y" ? kLockedRateOfFlag : 0);
    else SetNumber(info, doorinfo::kLockRate, lines.Number(5, "a DTE rate or Y/N", 0, INT32_MAX));
    info.Set(doorinfo::kUserName, lines.Text(10));
    info.Set(doorinfo::kLocation, lines.Text(11));
    info.Set(doorinfo::kPhoneNumber, lines.Text(12));
    // Line 14, the caller's password, is never read.
    SetNumber(info, doorinfo::kSecurityLevel, lines.Number(15, "a security level", 0, UINT16_MAX));
    SetNumber(info, doorinfo::kTimesCalled, lines.Number(16, "a number of calls", 0, UINT16_MAX));
    info.Set(doorinfo::kLastDate, lines.Text(17));
    SetNumber(info, doorinfo::kMinutesLeft, lines.Number(19, "a number of minutes", INT16_MIN, INT16_MAX));
    std::string graphics = Lower(lines.Text(20));
    if (graphics == "gr" || graphics == "rip") info.Set(doorinfo::kAnsiGraphics, 1);
    else if (graphics != "ng" && graphics != "7e") lines.Fail(20, Quoted(lines.Text(20)) + " is not GR, NG, 7E or RIP");
    SetNumber(info, doorinfo::kPageLength, lines.Number(21, "a page length", 0, UINT16_MAX));
    SetNumber(info, doorinfo::kUploads, lines.Number(28, "a number of uploads", 0, UINT16_MAX));
    SetNumber(info, doorinfo::kDownloads, lines.Number(29, "a number of downloads", 0, UINT16_MAX));
    // The extended form.
    if (lines.Has(32)) info.Set(doorinfo::kBirthDate, lines.Text(32));
    if (lines.Has(35)) call.sysopName = lines.Text(35);
    // The extended form's alias.
    if (lines.Has(36)) info.Set(doorinfo::kUserName, ChosenName(lines.Text(10), lines.Text(36), name));
}

std::string Joined(const std::string& first, const std::string& last) {
    return last.empty() ? first : first + " " + last;
}

void ReadDorInfo(DropLines& lines, ImportedCall& call, DorInfoAnsiAt ansiAt) {
    DoorInfo& info = call.info;
    call.boardName = lines.Text(1);
    call.sysopName = Joined(lines.Text(2), lines.Text(3));
    SetComPort(info, lines.ComPort(4, ""));
    SetNumber(info, doorinfo::kBaudRate, LeadingNumber(lines, 5, "a baud rate"));
    info.Set(doorinfo::kUserName, Joined(lines.Text(7), lines.Text(8)));
    info.Set(doorinfo::kLocation, lines.Text(9));
    std::optional<long> graphics = lines.Number(10, "a graphics mode", 0, 2);
    long ansiValue = ansiAt == DorInfoAnsiAt::One ? 1 : 2;
    // 2 is ANSI either way.
    if (graphics) info.Set(doorinfo::kAnsiGraphics, uint8_t(*graphics == ansiValue || *graphics == 2));
    SetNumber(info, doorinfo::kSecurityLevel, lines.Number(11, "a security level", 0, UINT16_MAX));
    SetNumber(info, doorinfo::kMinutesLeft, lines.Number(12, "a number of minutes", INT16_MIN, INT16_MAX));
}

size_t LinesNeeded(DropFileKind kind) {
    switch (kind) {
        case DropFileKind::Door32Sys: return kDoor32Lines;
        case DropFileKind::DoorSys: return kDoorSysShortLines;
        case DropFileKind::DorInfo: return kDorInfoLines;
    }
    return 0;
}

}  // namespace

const char* DropFileName(DropFileKind kind) {
    switch (kind) {
        case DropFileKind::Door32Sys: return "DOOR32.SYS";
        case DropFileKind::DoorSys: return "DOOR.SYS";
        case DropFileKind::DorInfo: return "DORINFO1.DEF";
    }
    return "";
}

std::optional<DropFileKind> DropFileKindOf(std::string_view name, std::string_view contents) {
    std::string lower = Lower(std::filesystem::path(name).filename().string());
    if (lower == "door32.sys") return DropFileKind::Door32Sys;
    if (lower == "door.sys") return DropFileKind::DoorSys;
    if (lower.starts_with("dorinfo") && lower.ends_with(".def")) return DropFileKind::DorInfo;
    DropLines lines(DropFileKind::DoorSys, contents);
    if (lines.Count() >= 1 && LooksLikeComPort(lines.Text(1), ":")) return DropFileKind::DoorSys;
    if (lines.Count() >= 4 && LooksLikeComPort(lines.Text(4), "")) return DropFileKind::DorInfo;
    if (lines.Count() >= 1 && lines.Text(1).size() == 1 && std::isdigit((unsigned char)lines.Text(1)[0]))
        return DropFileKind::Door32Sys;
    return std::nullopt;
}

ImportResult ReadDropFile(DropFileKind kind, std::string_view contents, const ImportChoices& choices) {
    DropLines lines(kind, contents);
    if (!lines.Need(LinesNeeded(kind))) return {std::nullopt, lines.Fault()};
    ImportedCall call;
    call.kind = kind;
    switch (kind) {
        case DropFileKind::Door32Sys: ReadDoor32(lines, call, choices.name); break;
        case DropFileKind::DoorSys: ReadDoorSys(lines, call, choices.name); break;
        case DropFileKind::DorInfo: ReadDorInfo(lines, call, choices.ansiAt); break;
    }
    if (!lines.Ok()) return {std::nullopt, lines.Fault()};
    if (choices.node) SetNode(call, *choices.node);
    return {call, ""};
}

}  // namespace tools
