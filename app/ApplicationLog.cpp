#include "app/ApplicationLog.h"

#include "app/Artwork.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"
#include "support/runtime/InOut.h"
#include "support/runtime/Termination.h"
#include "support/runtime/TextFile.h"
#include "support/share/ShareTextFile.h"
#include "support/share/WholeAppend.h"

namespace app {
namespace {

namespace runtime = support::runtime;

constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kSharingViolation = 32;
constexpr char kBoxEnd = char(0xEF);

bool HeldByAnotherNode(uint16_t error) { return error == kSharingViolation || error == kAccessDenied; }

// Opens for appending under deny-write; the file is created when missing.
void OpenForAppend(runtime::TextFile& file, std::string_view name) {
    uint16_t error = 0;
    for (int attempt = 0; attempt < kLogOpenAttempts; ++attempt) {
        if (attempt > 0) support::console::Delay(kLogRetryPauseMs);
        support::share::AssignShared(file, std::string(name), support::share::OthersMayRead::Yes,
                                     support::share::OthersMayWrite::No);
        runtime::Append(file, runtime::IoCheck::Deferred);
        error = runtime::IoResult();
        if (error == 0) return;
        if (!HeldByAnotherNode(error)) break;
    }
    runtime::RunError(uint8_t(error));
}

std::string Joined(std::string_view label, const support::Text& answer) { return std::string(label) + answer.Str(); }

}  // namespace

void PrepareLog(std::string_view name) {
    if (support::ansi::FileExists(std::string(name))) return;
    // An append creates the file without truncating one another node has just made.
    runtime::TextFile file;
    OpenForAppend(file, name);
    runtime::Close(file);
}

std::string LogBlock(std::span<const std::string> lines) {
    std::string block;
    for (const std::string& line : lines) block += line + "\r\n";
    return block;
}

void AppendToLog(std::string_view name, std::span<const std::string> lines) {
    const std::string block = LogBlock(lines);
    uint16_t error = 0;
    for (int attempt = 0; attempt < kLogOpenAttempts; ++attempt) {
        if (attempt > 0) support::console::Delay(kLogRetryPauseMs);
        error = support::share::AppendWhole(std::string(name), block);
        if (!HeldByAnotherNode(error)) break;
    }
    if (error) runtime::RunError(uint8_t(error));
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
