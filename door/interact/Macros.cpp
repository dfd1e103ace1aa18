#include "door/interact/Macros.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/core/HostFiles.h"
#include "support/format/Format.h"

namespace door {
namespace {

constexpr char kAt = '@';
constexpr size_t kLongestName = 21;  // counting the closing "@"
constexpr std::string_view kClearToEndOfLine = "@CLREOL@";
constexpr std::string_view kClearToEndOfLineSequence = "\x1b[0K";
constexpr std::string_view kKitVersion = "2.67";
constexpr std::string_view kLocalBaud = "Local";
constexpr std::array<std::string_view, 4> kRatioTypeNames = {"files+bytes", "files only", "bytes only", "disabled"};

std::string Number(int32_t value) { return support::FormatNumber(value, 0).Str(); }

const DoorInfo& Door() { return Caller().DoorInfo; }
const BoardConfig& Board() { return Caller().BoardConfig; }

// The host leaves values outside its tables now and then; those show as empty.
std::string RatioTypeName() {
    uint16_t type = Door().Get(doorinfo::kRatioType);
    return type < kRatioTypeNames.size() ? std::string(kRatioTypeNames[type]) : "";
}

std::string ComputerTypeName() {
    uint16_t type = Door().Get(doorinfo::kComputerType);
    if (type >= boardconfig::kComputerTypeCount) return "";
    return Board().Get(boardconfig::ComputerTypeName(type));
}

std::string ConferenceName() {
    ReadConference(Door().Get(doorinfo::kConference));
    return Caller().ConferenceName.Str();
}

// A count that cannot be read is shown as nothing rather than as a made-up number.
template <class Field>
std::string CallStatistic(Field field) {
    CallStatistics statistics;
    if (!ReadHostRecord(Caller().HomeDir.Str() + "BBS.DAT", 0, statistics)) return "";
    return Number(statistics.Get(field));
}

std::string Baud() {
    if (Options().Local) return std::string(kLocalBaud);
    return Number(Door().Get(doorinfo::kBaudRate));
}

struct Macro {
    std::string_view name;  // upper case, with its closing "@"
    std::string (*value)();
};

const std::array kMacros = {
    Macro{"USERNAME@", [] { return Door().Get(doorinfo::kUserName); }},
    Macro{"LOCATION@", [] { return Door().Get(doorinfo::kLocation); }},
    Macro{"BOARDNAME@", [] { return Board().Get(boardconfig::kBoardName); }},
    Macro{"SYSOP@", [] { return Board().Get(boardconfig::kSysopName); }},
    Macro{"BBSLOCATION@", [] { return Board().Get(boardconfig::kBbsLocation); }},
    Macro{"KITVERSION@", [] { return std::string(kKitVersion); }},
    Macro{"SECLEVELS@", [] { return Number(Door().Get(doorinfo::kSecurityLevel)); }},
    Macro{"PHONENR@", [] { return Door().Get(doorinfo::kPhoneNumber); }},
    Macro{"LASTTIME@", [] { return Door().Get(doorinfo::kLastTime); }},
    Macro{"LASTDATE@", [] { return Door().Get(doorinfo::kLastDate); }},
    Macro{"LASTCONF@", [] { return Number(Door().Get(doorinfo::kLastConference)); }},
    Macro{"MPOSTED@", [] { return Number(Door().Get(doorinfo::kMessagesPosted)); }},
    Macro{"MRECIVED@", [] { return Number(Door().Get(doorinfo::kMessagesReceived)); }},
    Macro{"UPS@", [] { return Number(Door().Get(doorinfo::kUploads)); }},
    Macro{"DOWNS@", [] { return Number(Door().Get(doorinfo::kDownloads)); }},
    Macro{"RATIO@", [] { return Number(Door().Get(doorinfo::kRatio)); }},
    Macro{"RATIOTYPE@", RatioTypeName},
    Macro{"COMPUTERTYPE@", ComputerTypeName},
    Macro{"TIMEDAY@", [] { return Number(Door().Get(doorinfo::kMinutesPerDay)); }},
    Macro{"TOPUPCPS@", [] { return Number(Door().Get(doorinfo::kTopUploadCps)); }},
    Macro{"TOPDOWNCPS@", [] { return Number(Door().Get(doorinfo::kTopDownloadCps)); }},
    Macro{"DOWNBDAY@", [] { return Number(Door().Get(doorinfo::kDailyDownloadBytes)); }},
    Macro{"UPK@", [] { return Number(Door().Get(doorinfo::kUploadBytes)); }},
    Macro{"DOWNK@", [] { return Number(Door().Get(doorinfo::kDownloadBytes)); }},
    Macro{"CONFNAME@", ConferenceName},
    Macro{"CALLS@", [] { return Number(Door().Get(doorinfo::kTimesCalled)); }},
    Macro{"TIMELEFT@", [] { return Number(Door().Get(doorinfo::kMinutesLeft)); }},
    Macro{"DATE@", [] { return support::DateText('M').Str(); }},
    Macro{"TIME@", [] { return support::TimeOfDayText('E').Str(); }},
    Macro{"NODENR@", [] { return Number(Door().Get(doorinfo::kNodeNumber)); }},
    Macro{"TOTALSCALLS@", [] { return CallStatistic(callstatistics::kTotalCalls); }},
    Macro{"TODAYCALLS@", [] { return CallStatistic(callstatistics::kTodayCalls); }},
    Macro{"BAUD@", Baud},
    Macro{"MOREOFF@", [] { return std::string(); }},
    Macro{"MOREON@", [] { return std::string(); }},
    Macro{"CLS@", [] {
              DoorClearScreen();
              return std::string();
          }},
};

// The characters after the "@" at position at, up to and including the next
// "@", within the longest name and the text; nothing when no "@" closes it.
std::optional<std::string_view> NameAt(std::string_view text, size_t at) {
    std::string_view candidate = text.substr(at + 1, kLongestName);
    size_t close = candidate.find(kAt);
    if (close == std::string_view::npos) return std::nullopt;
    return candidate.substr(0, close + 1);
}

const Macro* FindMacro(std::string_view name) {
    support::Text upper = support::UpperCaseText(name);
    for (const Macro& macro : kMacros)
        if (upper == macro.name) return &macro;
    return nullptr;
}

}  // namespace

void ExpandMacros(support::Text& text) {
    size_t clear = text.Find(kClearToEndOfLine);
    if (clear != std::string::npos) text.Replace(clear, kClearToEndOfLine.size(), kClearToEndOfLineSequence);

    for (size_t at = text.Find(kAt); at != std::string::npos; at = text.Find(kAt, at)) {
        std::optional<std::string_view> name = NameAt(text, at);
        const Macro* macro = name ? FindMacro(*name) : nullptr;
        if (!macro) return;
        size_t nameLength = name->size();
        std::string value = macro->value();
        text.Replace(at, 1 + nameLength, value);
        at += value.size();
    }
}

}  // namespace door
