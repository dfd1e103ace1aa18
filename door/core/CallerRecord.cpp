#include "door/core/CallerRecord.h"

namespace door {
namespace {

struct YesOrNo {
    const char* name;
    doorinfo::Byte field;
};
constexpr YesOrNo kYesOrNoBytes[] = {
    {"LocalLogin", doorinfo::kLocalLogin},
    {"AnsiGraphics", doorinfo::kAnsiGraphics},
};

}  // namespace

CallerRecord& Caller() {
    static CallerRecord* record = new CallerRecord;
    return *record;
}

void ResetCallerRecord() { Caller() = CallerRecord{}; }

std::string DoorInfoFault(const DoorInfo& info) {
    for (const YesOrNo& flag : kYesOrNoBytes) {
        uint8_t value = info.Get(flag.field);
        if (value > 1) return std::string(flag.name) + " is " + std::to_string(value) + ", not 0 or 1";
    }
    return "";
}

}  // namespace door
