#pragma once
#include <cstdint>
#include <string>

#include "door/core/HostRecords.h"
#include "support/text/ShortString.h"

// The caller and the board as the host BBS left them, and what the door works
// out from them at start-up.
namespace door {

struct CallerRecord {
    door::DoorInfo DoorInfo;
    door::BoardConfig BoardConfig;
    support::ShortString<79> HomeDir;  // PCEXPRESS with a "\" at its end; empty: the current directory
    bool DoorFileRead = false;
    bool BoardFileRead = false;
    uint8_t StartHour = 0;  // when DoorInfo was read
    uint8_t StartMinute = 0;
    int16_t MinutesLeftAtStart = 0;  // base of the live minutes left; moved by the sysop's time keys
    support::ShortString<16> ConferenceName;  // of the conference ReadConference read last
};

// The door's one caller record.
CallerRecord& Caller();
// Back to the power-on state: every byte zero, nothing read.
void ResetCallerRecord();

// What in a door information record cannot be taken at its word, for the
// sysop ("LocalLogin is 7, not 0 or 1"); empty when nothing is. The kit reads
// these bytes as yes or no: any other value is garbage, not an answer.
std::string DoorInfoFault(const DoorInfo& info);

}  // namespace door
