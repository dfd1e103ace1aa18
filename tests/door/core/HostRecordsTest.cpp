/*
 * Checks that each named field of the host's fixed binary records sits at its exact offset, is
 * stored in the expected form and leaves all other bytes alone. A record is filled with a pattern,
 * one field is set, and the whole record is compared byte by byte before the field is read back.
 * Further tests cover length bytes that claim too much, remains of older strings and the room
 * computed for a field.
 */
#include "door/core/HostRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace door;

// Every byte different from its neighbours, so a write that strays shows.
template <class Record>
Record Patterned() {
    Record record;
    // The values step by 7 modulo 256: 3, 10, 17 and so on. A byte that was shifted or overwritten
    // therefore rarely matches what belongs there.
    for (size_t i = 0; i < Record::kSize; ++i) record.Bytes()[i] = uint8_t(i * 7 + 3);
    return record;
}

// The offset counts from 0 and, for a string, points at its length byte. The expected bytes start
// with that length and hold only the characters stored, not the unused rest of the field.
template <class Record>
struct FieldCase {
    const char* name;
    std::function<void(Record&)> change;
    size_t offset;
    std::vector<uint8_t> bytes;  // what the field's bytes become
    std::function<bool(const Record&)> readsBack;
};

template <class Record>
void CheckOnlyTheFieldChanges(const FieldCase<Record>& c) {
    Record record = Patterned<Record>();
    const Record before = record;
    c.change(record);
    for (size_t i = 0; i < Record::kSize; ++i) {
        // Bytes of a string field behind the new text count as outside, so they must keep the
        // pattern. A mismatch ends this check only, and the caller goes on to the next field.
        bool inField = i >= c.offset && i < c.offset + c.bytes.size();
        uint8_t expected = inField ? c.bytes[i - c.offset] : before.Bytes()[i];
        ASSERT_EQ(record.Bytes()[i], expected) << c.name << " byte " << i;
    }
    EXPECT_TRUE(c.readsBack(record)) << c.name;
}

TEST(HostRecords, DoorInfoFieldReachesItsBytesAndNothingElse) {
    using namespace doorinfo;
    // Numbers are stored low byte first: 115200 is 1C200h and becomes 00 C2 01 00, and -15 as a
    // 16-bit value is FFF1h and becomes F1 FF.
    std::vector<FieldCase<DoorInfo>> cases = {
        {"UserName", [](DoorInfo& r) { r.Set(kUserName, "Ann"); }, 0, {3, 'A', 'n', 'n'},
         [](const DoorInfo& r) { return r.Get(kUserName) == "Ann"; }},
        {"PhoneNumber", [](DoorInfo& r) { r.Set(kPhoneNumber, "555-1234"); }, 78,
         {8, '5', '5', '5', '-', '1', '2', '3', '4'},
         [](const DoorInfo& r) { return r.Get(kPhoneNumber) == "555-1234"; }},
        {"SecurityLevel", [](DoorInfo& r) { r.Set(kSecurityLevel, 0xBEEF); }, 1143, {0xEF, 0xBE},
         [](const DoorInfo& r) { return r.Get(kSecurityLevel) == 0xBEEF; }},
        {"ComputerType", [](DoorInfo& r) { r.Set(kComputerType, 2); }, 1159, {2, 0},
         [](const DoorInfo& r) { return r.Get(kComputerType) == 2; }},
        {"UploadBytes", [](DoorInfo& r) { r.Set(kUploadBytes, -2); }, 1173, {0xFE, 0xFF, 0xFF, 0xFF},
         [](const DoorInfo& r) { return r.Get(kUploadBytes) == -2; }},
        {"BaudRate", [](DoorInfo& r) { r.Set(kBaudRate, 115200); }, 1307, {0x00, 0xC2, 0x01, 0x00},
         [](const DoorInfo& r) { return r.Get(kBaudRate) == 115200; }},
        {"KillFlag", [](DoorInfo& r) { r.Set(kKillFlag, 1); }, 1184, {1},
         [](const DoorInfo& r) { return r.Get(kKillFlag) == 1; }},
        {"MinutesLeft", [](DoorInfo& r) { r.Set(kMinutesLeft, -15); }, 1317, {0xF1, 0xFF},
         [](const DoorInfo& r) { return r.Get(kMinutesLeft) == -15; }},
        {"CommType", [](DoorInfo& r) { r.Set(kCommType, kCommTypeFossil); }, 1384, {3},
         [](const DoorInfo& r) { return r.Get(kCommType) == kCommTypeFossil; }},
        {"Comment cut at 45", [](DoorInfo& r) { r.Set(kComment, std::string(60, 'c')); }, 1205,
         [] {
             // The field takes 45 characters, so 60 are cut to a length byte of 45 and 45 letters,
             // 46 bytes in all.
             std::vector<uint8_t> bytes(46, 'c');
             bytes[0] = 45;
             return bytes;
         }(),
         [](const DoorInfo& r) { return r.Get(kComment) == std::string(45, 'c'); }},
    };
    for (const auto& c : cases) CheckOnlyTheFieldChanges(c);
}

TEST(HostRecords, BoardConfigFieldReachesItsBytesAndNothingElse) {
    using namespace boardconfig;
    // Computer types and pipe colours are indexed from 0, so index 3 is the fourth colour. As
    // above, strings begin with their length and the port base 2F8h is stored as F8 02.
    std::vector<FieldCase<BoardConfig>> cases = {
        {"BoardName", [](BoardConfig& r) { r.Set(kBoardName, "Q"); }, 501, {1, 'Q'},
         [](const BoardConfig& r) { return r.Get(kBoardName) == "Q"; }},
        {"ComputerTypeName 2", [](BoardConfig& r) { r.Set(ComputerTypeName(2), "AT"); }, 1264, {2, 'A', 'T'},
         [](const BoardConfig& r) { return r.Get(ComputerTypeName(2)) == "AT"; }},
        {"PipeColours 4", [](BoardConfig& r) { r.Set(kPipeColours[3], "\x1b[0m"); }, 1953,
         {4, 0x1b, '[', '0', 'm'}, [](const BoardConfig& r) { return r.Get(kPipeColours[3]) == "\x1b[0m"; }},
        {"PortBase", [](BoardConfig& r) { r.Set(kPortBase, 0x2F8); }, 5054, {0xF8, 0x02},
         [](const BoardConfig& r) { return r.Get(kPortBase) == 0x2F8; }},
        {"BbsLocation", [](BoardConfig& r) { r.Set(kBbsLocation, "Here"); }, 5271, {4, 'H', 'e', 'r', 'e'},
         [](const BoardConfig& r) { return r.Get(kBbsLocation) == "Here"; }},
        {"ChatColourCaller cut at 10", [](BoardConfig& r) { r.Set(kChatColourCaller, "0123456789AB"); }, 3673,
         {10, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'},
         [](const BoardConfig& r) { return r.Get(kChatColourCaller) == "0123456789"; }},
    };
    for (const auto& c : cases) CheckOnlyTheFieldChanges(c);
}

// A length byte read from a file can be larger than its field. Reading limits it to the field's
// room, so a damaged record can't pull in the neighbouring fields.
TEST(HostRecords, ALengthByteBeyondItsFieldReadsOnlyTheField) {
    DoorInfo door = Patterned<DoorInfo>();
    door.Bytes()[0] = 200;  // UserName claims more than its 30
    EXPECT_EQ(door.Get(doorinfo::kUserName), std::string(reinterpret_cast<const char*>(&door.Bytes()[1]), 30));
    // The length byte is at 31 and the next field starts at 78, which leaves 78 - 31 - 1 = 46
    // characters.
    door.Bytes()[31] = 255;  // Location runs only to PhoneNumber at 78
    EXPECT_EQ(door.Get(doorinfo::kLocation).size(), 46u);
    door.Bytes()[121] = 255;  // a string without a maximum still stops at 255
    EXPECT_EQ(door.Get(doorinfo::kBirthDate).size(), 255u);

    BoardConfig board = Patterned<BoardConfig>();
    // The last entry of the table is used because reading past it would run into whatever field
    // follows the names.
    size_t last = boardconfig::ComputerTypeName(boardconfig::kComputerTypeCount - 1).offset;
    board.Bytes()[last] = 255;
    EXPECT_EQ(board.Get(boardconfig::ComputerTypeName(boardconfig::kComputerTypeCount - 1)).size(), 15u);
    board.Bytes()[boardconfig::kBbsLocation.offset] = 255;
    EXPECT_EQ(board.Get(boardconfig::kBbsLocation).size(), 255u);
}

TEST(HostRecords, AShorterStringKeepsTheOldBytesBehindIt) {
    DoorInfo door;
    door.Set(doorinfo::kUserName, "Bartholomew");
    door.Set(doorinfo::kUserName, "Bo");
    EXPECT_EQ(door.Get(doorinfo::kUserName), "Bo");
    // "Bartholomew" put B, a and r in bytes 1 to 3. "Bo" rewrites the length and bytes 1 and 2
    // only, so the r stays and the file keeps such remains.
    EXPECT_EQ(door.Bytes()[3], 'r');
}

TEST(HostRecords, RoomsRunToTheNextField) {
    // A room counts characters without the length byte, and the number of computer types sets the
    // highest index that ComputerTypeName is used with above.
    EXPECT_EQ(boardconfig::kComputerTypeCount, 35u);
    EXPECT_EQ(doorinfo::kLocation.room, 46u);
    EXPECT_EQ(boardconfig::kDisplayPath.room, 121u);
}

}  // namespace
