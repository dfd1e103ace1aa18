#include "comm/Modem.h"

#include <array>
#include <string_view>
#include <vector>

#include "comm/CommStatus.h"
#include "comm/Port.h"
#include "comm/PortOperations.h"
#include "comm/PortTable.h"
#include "comm/Timers.h"
#include "comm/Utilities.h"
#include "pc/machine/Memory.h"

namespace comm {
namespace {

using namespace modem;

constexpr uint16_t kTablesSize = kCommandTableSize + kResponseTableSize + kNumericTableSize;

// Command flags.
constexpr uint8_t kWithPrefix = 0x01;
constexpr uint8_t kWithTerminator = 0x02;
constexpr uint8_t kLongWait = 0x04;
constexpr uint8_t kPlain = kWithPrefix | kWithTerminator;

struct Command {
    std::string_view text;
    uint8_t flags;
    uint8_t code;
};
constexpr Command kCommands[] = {
    {"A", kPlain | kLongWait, 1}, {"A/", 0, 2},    {"C", kPlain, 3},   {"D", kPlain | kLongWait, 4},
    {"E", kPlain, 5},             {"F", kPlain, 6}, {"H", kPlain, 7},   {"M", kPlain, 8},
    {"O", kPlain | kLongWait, 9}, {"Q", kPlain, 10}, {"S", kPlain, 11}, {"S", kPlain, 12},
    {"P", kPlain, 13},            {"V", kPlain, 14}, {"X", kPlain, 15}, {"Z", kPlain, 16},
    {"T", kPlain, 17},            {"&C", kPlain, 19}, {"&D", kPlain, 20}, {"+++", 0, 21},
};

struct Response {
    std::string_view text;
    uint8_t code;
};
constexpr Response kResponses[] = {
    {"CONNECT", 1}, {"NO CARRIER", 3}, {"ERROR", 4}, {"NO DIAL", 6}, {"NO TONE", 6},
    {"BUSY", 7},    {"NO ANSWER", 8},  {"VOICE", 9}, {"RING", 2},    {"OK", 0},
};

struct Numeric {
    uint8_t result;
    uint16_t speed;  // 0: none given
};
constexpr Numeric kNumerics[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 1200},
                                 {6, 0}, {7, 0}, {8, 0}, {99, 0}, {1, 2400}};

// The three tables as the record refers to them: commands as length, flags,
// text, code, ended by a 0 length; responses as length, text, code; numeric
// results as result and speed word, by numeric code. Each padded to its size.
std::vector<uint8_t> BuiltInTables() {
    std::vector<uint8_t> bytes;
    for (const Command& command : kCommands) {
        bytes.push_back(uint8_t(command.text.size()));
        bytes.push_back(command.flags);
        bytes.insert(bytes.end(), command.text.begin(), command.text.end());
        bytes.push_back(command.code);
    }
    bytes.resize(kCommandTableSize, 0);
    for (const Response& response : kResponses) {
        bytes.push_back(uint8_t(response.text.size()));
        bytes.insert(bytes.end(), response.text.begin(), response.text.end());
        bytes.push_back(response.code);
    }
    bytes.resize(kCommandTableSize + kResponseTableSize, 0);
    for (const Numeric& numeric : kNumerics) {
        bytes.push_back(numeric.result);
        bytes.push_back(uint8_t(numeric.speed));
        bytes.push_back(uint8_t(numeric.speed >> 8));
    }
    bytes.resize(kTablesSize, 0);
    return bytes;
}

pc::FarPtr tables;  // the built-in tables in PC memory, placed on first use

bool PlaceTables() {
    if (!tables.IsNull()) return true;
    if (!TryAlloc(tables, kTablesSize)) return false;
    std::vector<uint8_t> bytes = BuiltInTables();
    pc::WriteBlock(tables, bytes);
    return true;
}

void PokeText(pc::FarPtr record, uint16_t offset, std::string_view text) {
    pc::PokeByte(record + offset, uint8_t(text.size()));
    for (size_t index = 0; index < text.size(); ++index)
        pc::PokeByte(record + uint16_t(offset + 1 + index), uint8_t(text[index]));
}

void PokeTableReference(pc::FarPtr record, uint16_t offset, uint16_t tableOffset, uint16_t size) {
    pc::FarPtr table = tables + tableOffset;
    pc::PokeWord(record + offset, table.offset);
    pc::PokeWord(record + uint16_t(offset + 2), table.segment);
    pc::PokeWord(record + uint16_t(offset + 4), size);
}

}  // namespace

void ResetModemControl() { tables = {}; }

void CreateModemRecord(ModemRecord& modem, PortRecord& port) {
    SetCommStatus(kSuccess);
    modem.block = {};
    pc::FarPtr record;
    if (!PlaceTables() || !TryAlloc(record, kModemRecordSize)) {
        ReportPortError(port, kNoMemory);
        return;
    }
    pc::FillBlock(record, kModemRecordSize, 0);
    pc::PokeWord(record + kPort, port.tablePosition);
    pc::PokeByte(record + kWaitForResponse, 1);
    pc::PokeByte(record + kLineEnd, 13);
    pc::PokeByte(record + kLineFeed, 10);
    pc::PokeByte(record + kSpeedSeparator, '/');
    pc::PokeDword(record + kShortTimeOut, uint32_t(SecsToTicks(10)));
    pc::PokeDword(record + kLongTimeOut, uint32_t(SecsToTicks(60)));
    pc::PokeDword(record + kPreCommandWait, 2);
    PokeText(record, kPrefix, "AT");
    pc::PokeByte(record + kTerminator, 13);
    PokeTableReference(record, kCommandTable, 0, kCommandTableSize);
    PokeTableReference(record, kResponseTable, kCommandTableSize, kResponseTableSize);
    PokeTableReference(record, kNumericTable, kCommandTableSize + kResponseTableSize, kNumericTableSize);
    modem.block = record;
}

void FreeModemRecord(ModemRecord& modem) { FreeIfSet(modem.block, kModemRecordSize); }

void HangUpModem(ModemRecord& modem) {
    SetCommStatus(kSuccess);
    if (modem.IsNone()) return;
    PortRecord* port = PortAt(uint8_t(pc::PeekWord(modem.block + kPort)));
    if (port) {
        SetDtr(*port, false);
        DelayTicks(kHangUpPauseTicks);
        SetDtr(*port, true);
    }
    pc::PokeWord(modem.block + kResultCode, 0);
    PokeText(modem.block, kConnectSpeed, "");
}

std::string ModemText(const ModemRecord& modem, uint16_t offset) {
    std::string text(pc::PeekByte(modem.block + offset), '\0');
    for (size_t index = 0; index < text.size(); ++index)
        text[index] = char(pc::PeekByte(modem.block + uint16_t(offset + 1 + index)));
    return text;
}

}  // namespace comm
