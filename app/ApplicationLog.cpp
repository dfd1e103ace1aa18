#include "app/ApplicationLog.h"

#include <cstdio>

#include "app/Artwork.h"
#include "door/core/DoorExit.h"
#include "support/console/Console.h"
#include "support/runtime/DosCalls.h"
#include "support/share/WholeAppend.h"

namespace app {
namespace {

namespace runtime = support::runtime;
using support::share::AppendWhole;
using support::share::ExistingFile;
using support::share::LineStart;

constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kSharingViolation = 32;
constexpr uint16_t kFileExists = 80;
constexpr uint16_t kStandardError = 2;
constexpr uint16_t kConsoleOutputDevice = 0x0002;
constexpr char kBoxEnd = char(0xEF);
constexpr unsigned kSecondsPerDay = 24 * 60 * 60;
// Names tried for the file of its own, a second apart, before giving up on it.
constexpr unsigned kOwnFileNames = 100;

constexpr uint16_t kReadOnlyAttribute = 0x01, kDirectoryAttribute = 0x10, kDeviceAttribute = 0x40;

bool HasAttribute(const std::string& name, uint16_t attribute) {
    runtime::DosAnswer attributes = runtime::DosGetAttributes(name);
    return !attributes.error && (attributes.value & attribute);
}

// DOS answers "access denied" both for a log another node holds and for one
// that can never be written: a read-only file, a directory, a device. Only the
// first is worth waiting for.
bool NeverWritable(const std::string& name) {
    return HasAttribute(name, kReadOnlyAttribute | kDirectoryAttribute | kDeviceAttribute);
}

bool HeldByAnotherNode(uint16_t error, const std::string& name) {
    return error == kSharingViolation || (error == kAccessDenied && !NeverWritable(name));
}

// Quick attempts first; while another node still holds the log, `waiting` is
// called once and the door tries on, more slowly, until its patience is spent.
// A stop asked of the door ends the waiting at once: the caller of this keeps
// the block elsewhere before the door ends.
uint16_t AppendPatiently(const std::string& name, std::string_view block, const std::function<void()>& waiting) {
    // A log torn by a power loss keeps its torn part for the sysop; the block starts a line after it.
    auto attempt = [&] { return AppendWhole(name, block, ExistingFile::Append, LineStart::Fresh); };
    auto worthWaiting = [&](uint16_t error) { return HeldByAnotherNode(error, name) && !door::StopRequested(); };
    uint16_t error = attempt();
    for (int retry = 1; retry < kLogOpenAttempts && worthWaiting(error); ++retry) {
        support::console::Delay(kLogRetryPauseMs);
        error = attempt();
    }
    if (!worthWaiting(error)) return error;
    if (waiting) waiting();
    for (unsigned waitedMs = 0; waitedMs < kLogPatienceSeconds * 1000 && worthWaiting(error);
         waitedMs += kLogWaitPauseMs) {
        support::console::Delay(kLogWaitPauseMs);
        error = attempt();
    }
    return error;
}

// The log's drive and directory as its name gives them, with the separator.
std::string DirectoryOf(std::string_view logName) {
    size_t cut = logName.find_last_of("\\/:");
    return cut == std::string_view::npos ? std::string() : std::string(logName.substr(0, cut + 1));
}

// DDHHMMSS.APn: the day of the month and the time, `later` seconds on, and the node.
std::string OwnFileName(const runtime::DosClock& now, unsigned later, uint8_t node) {
    unsigned second = (unsigned(now.hour) * 3600 + now.minute * 60u + now.second + later) % kSecondsPerDay;
    char name[16];
    std::snprintf(name, sizeof name, "%02u%02u%02u%02u.AP%u", unsigned(now.day), second / 3600, second / 60 % 60,
                  second % 60, unsigned(node % 10));
    return name;
}

std::string SaveInOwnFile(const std::string& directory, std::string_view block, uint8_t node) {
    const runtime::DosClock now = runtime::DosNow();
    for (unsigned later = 0; later < kOwnFileNames; ++later) {
        std::string own = directory + OwnFileName(now, later, node);
        uint16_t error = AppendWhole(own, block, ExistingFile::Refuse);
        if (error == kFileExists) continue;
        return error ? std::string() : own;
    }
    return {};
}

std::string Joined(std::string_view label, const support::Text& answer) { return std::string(label) + answer.Str(); }

}  // namespace

void TellTheSysop(std::string_view notice, std::string_view detail) {
    support::console::Write(notice);
    support::console::Write("\r\n");
    // Standard error that is the console's own output (44h, bit 1) would show the notice twice.
    runtime::DosAnswer device = runtime::DosDeviceInformation(kStandardError);
    if (!device.error && (device.value & kConsoleOutputDevice)) return;
    std::string line = "varnoll: " + std::string(notice) + "\n" + std::string(detail);
    runtime::DosWrite(kStandardError, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
}

void PrepareLog(std::string_view name) { AppendPatiently(std::string(name), "", nullptr); }

std::string LogBlock(std::span<const std::string> lines) {
    std::string block;
    for (const std::string& line : lines) block += line + "\r\n";
    return block;
}

uint16_t AppendToLog(std::string_view name, std::span<const std::string> lines) {
    return AppendPatiently(std::string(name), LogBlock(lines), nullptr);
}

SavedApplication SaveApplication(std::string_view logName, std::span<const std::string> lines, uint8_t node,
                                 const std::function<void()>& waiting) {
    const std::string block = LogBlock(lines);
    uint16_t error = AppendPatiently(std::string(logName), block, waiting);
    if (!error) return {SavedIn::Log, {}, 0};
    // Beside the log; where its directory cannot take the file, or the log is
    // a device (whose folder is no place for an application), in the door's own.
    std::string beside = HasAttribute(std::string(logName), kDeviceAttribute) ? "" : DirectoryOf(logName);
    std::string own = SaveInOwnFile(beside, block, node);
    if (own.empty() && !beside.empty()) own = SaveInOwnFile("", block, node);
    return {own.empty() ? SavedIn::Nowhere : SavedIn::OwnFile, own, error};
}

std::vector<std::string> LogEntry(const Application& application, std::string_view groupName) {
    std::vector<std::string> lines;
    lines.reserve(kLogEntryLines);
    lines.push_back(std::string(40, ' ') + std::string(kLogAnnouncement));
    lines.emplace_back();
    for (std::string_view line : kLogLogo) lines.emplace_back(line);
    lines.insert(lines.end(), 2, "");
    lines.push_back(std::string(22, ' ') + std::string(kLogSlogan));
    lines.insert(lines.end(), 2, "");
    lines.push_back(std::string(14, ' ') + std::string(kLogCredit1));
    lines.push_back(std::string(14, ' ') + std::string(kLogCredit2));
    lines.insert(lines.end(), 3, "");
    lines.push_back("[HERE iS ANOTHER FOOL APPLYiNG FOR " + std::string(groupName) + "]");
    lines.emplace_back();
    lines.push_back(Joined("Handle   : ", application.Handle));
    lines.push_back(Joined("Real Name: ", application.RealName));
    lines.push_back(Joined("Address  : ", application.Address));
    lines.push_back(Joined("Zip Code : ", application.ZipCode));
    lines.push_back(Joined("Homephone: ", application.HomePhone));
    lines.emplace_back();
    lines.push_back("What Are You Applying For:");
    lines.push_back(Joined("# ", application.ApplyingFor));
    lines.emplace_back();
    lines.push_back("Why Do You Wanna Become a Member?:");
    lines.push_back(Joined("# ", application.WhyMember));
    lines.emplace_back();
    lines.push_back("Name Some References:");
    lines.push_back(Joined("# ", application.References));
    lines.emplace_back();
    lines.push_back(Joined("Years Modeming: ", application.YearsModeming));
    lines.push_back(Joined("Your Age      : ", application.Age));
    lines.emplace_back();
    lines.push_back("Name Some Boards You Visit:");
    lines.push_back(Joined("#: ", application.BoardsVisited));
    lines.insert(lines.end(), 2, "");
    lines.push_back("What Do These Expresions Stand For:");
    lines.emplace_back();
    for (size_t i = 0; i < kAcronymCount; ++i)
        lines.push_back(Joined(std::string(kAcronymNames[i]) + "  : ", application.Acronyms[i]));
    lines.insert(lines.end(), 4, "");
    lines.push_back("." + std::string(76, '-') + ".");
    lines.push_back("|" + std::string(kLogBoxMiddle) + "|");
    lines.push_back("`" + std::string(76, '-') + kBoxEnd);
    return lines;
}

}  // namespace app
