#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "support/record/Record.h"

// The host BBS's records as they lie in its files. Only the fields named here
// are used; the rest of each record is carried along and written back as read.
namespace door {

// The first record of PCEDOOR.DA with the node digit: the caller and the call.
struct DoorInfo : support::Record<DoorInfo, 1704> {};
// The first record of EXPRESS.CF with the node digit: the board.
struct BoardConfig : support::Record<BoardConfig, 15211> {};
// One record of CONFER.CFG per conference.
struct ConferenceRecord : support::Record<ConferenceRecord, 718> {};
// The one record of BBS.DAT: the board's call counts.
struct CallStatistics : support::Record<CallStatistics, 139> {};

namespace doorinfo {
using Byte = support::ByteField<DoorInfo>;
using Word = support::WordField<DoorInfo>;
using SignedWord = support::SignedWordField<DoorInfo>;
using Long = support::LongField<DoorInfo>;
using String = support::StringField<DoorInfo>;

inline constexpr String kUserName{0, 30};
inline constexpr String kLocation{31, support::RoomUpTo(31, 78)};
inline constexpr String kPhoneNumber{78, 15};
inline constexpr String kLastTime{94, 8};
inline constexpr String kLastDate{103, 8};
inline constexpr String kFirstDate{112, 8};
inline constexpr String kBirthDate{121, support::RoomUpTo(121, 1139)};
inline constexpr Word kMessagesPosted{1139};
inline constexpr Word kMessagesReceived{1141};
inline constexpr Word kSecurityLevel{1143};
inline constexpr Word kLastConference{1145};
inline constexpr Word kTimesCalled{1147};
inline constexpr Word kUploads{1149};
inline constexpr Word kDownloads{1151};
inline constexpr Word kRatio{1153};
inline constexpr Word kRatioType{1155};  // 0 files and bytes, 1 files, 2 bytes, 3 disabled
inline constexpr Word kPageLength{1157};
inline constexpr Word kComputerType{1159};  // index into the board's computer type names
inline constexpr Word kMinutesPerDay{1161};
inline constexpr Long kDailyDownloadBytes{1165};
inline constexpr Long kUploadBytes{1173};
inline constexpr Long kDownloadBytes{1177};
inline constexpr Byte kKillFlag{1184};
inline constexpr Byte kVipFlag{1193};
inline constexpr String kComment{1205, 45};
inline constexpr Long kWeekUploadBytes{1251};
inline constexpr Long kWeekDownloadBytes{1255};
inline constexpr Word kTopUploadCps{1260};
inline constexpr Word kTopDownloadCps{1262};
inline constexpr Long kByteCredit{1264};
inline constexpr Word kFileCredit{1268};
inline constexpr Long kMonthUploadBytes{1272};
inline constexpr Long kMonthDownloadBytes{1276};
inline constexpr Byte kChatFlag{1285};
inline constexpr Byte kComPort{1306};  // 1 to 8
inline constexpr Long kBaudRate{1307};
inline constexpr Long kLockRate{1311};
inline constexpr Byte kConference{1315};
inline constexpr Byte kNodeNumber{1316};
inline constexpr SignedWord kMinutesLeft{1317};
inline constexpr Byte kAnsiGraphics{1319};  // non-zero: the caller's terminal takes ANSI
inline constexpr Byte kLocalLogin{1383};    // non-zero: the caller sits at the local console
inline constexpr Byte kCommType{1384};      // kCommTypeFossil: through FOSSIL; else the UART
inline constexpr uint8_t kCommTypeFossil = 3;

static_assert(DoorInfo::Holds(kUserName) && DoorInfo::Holds(kBirthDate) && DoorInfo::Holds(kComment) &&
              DoorInfo::Holds(kCommType));

// A board's node as the record's byte holds it. A node past 255 cannot be told
// there, so the byte says 0, which is no board's node, rather than the number
// of another node that may be in a call; the whole number reaches the door as
// PC_NODE.
inline constexpr int kHighestRecordedNode = 255;
constexpr uint8_t RecordedNode(int node) {
    return node >= 0 && node <= kHighestRecordedNode ? uint8_t(node) : uint8_t(0);
}
}  // namespace doorinfo

// The door's -N takes one digit, which names PCEDOOR.DAn and EXPRESS.CFn: a
// node's last digit, each node having a home of its own for its files.
constexpr int NodeFileDigit(int node) { return node % 10; }

namespace boardconfig {
using Byte = support::ByteField<BoardConfig>;
using Word = support::WordField<BoardConfig>;
using String = support::StringField<BoardConfig>;

inline constexpr String kBoardName{501, 30};
inline constexpr String kSysopName{532, support::RoomUpTo(532, 1232)};

// ComputerTypeNames: strings of 15 in slots of 16 bytes, entry 0 first, as many
// as fit before the display path.
inline constexpr size_t kComputerTypeNamesOffset = 1232;
inline constexpr size_t kComputerTypeSlot = 16;
inline constexpr size_t kDisplayPathOffset = 1798;
inline constexpr size_t kComputerTypeCount = (kDisplayPathOffset - kComputerTypeNamesOffset) / kComputerTypeSlot;
constexpr String ComputerTypeName(size_t index) {
    return {kComputerTypeNamesOffset + index * kComputerTypeSlot, kComputerTypeSlot - 1};
}

inline constexpr String kDisplayPath{kDisplayPathOffset, support::RoomUpTo(kDisplayPathOffset, 1920)};
// Ready ANSI texts for pipe codes 51 to 54 and @X codes 91 to 94.
inline constexpr std::array<String, 4> kPipeColours{String{1920, 10}, String{1931, 10}, String{1942, 10},
                                                    String{1953, 10}};
inline constexpr String kChatColourSysop{3662, 10};
inline constexpr String kChatColourCaller{3673, 10};
inline constexpr Byte kPortIrq{5053};   // 0: the port's standard IRQ
inline constexpr Word kPortBase{5054};  // 0: the port's standard base address
inline constexpr String kBbsLocation{5271, support::RoomUpTo(5271, BoardConfig::kSize)};

static_assert(ComputerTypeName(kComputerTypeCount - 1).offset + kComputerTypeSlot <= kDisplayPathOffset);
static_assert(BoardConfig::Holds(kBbsLocation) && BoardConfig::Holds(kPortBase));
}  // namespace boardconfig

namespace conference {
inline constexpr support::StringField<ConferenceRecord> kName{0, 16};
}

namespace callstatistics {
inline constexpr support::LongField<CallStatistics> kTotalCalls{0};
inline constexpr support::WordField<CallStatistics> kTodayCalls{17};
}

}  // namespace door
