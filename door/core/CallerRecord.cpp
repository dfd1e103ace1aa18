#include "door/core/CallerRecord.h"

namespace door {

CallerRecord& Caller() {
    static CallerRecord* record = new CallerRecord;
    return *record;
}

void ResetCallerRecord() { Caller() = CallerRecord{}; }

}  // namespace door
