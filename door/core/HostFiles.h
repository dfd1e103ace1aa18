#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "door/core/HostRecords.h"

// Reading the host BBS's files. Other nodes and the BBS itself may hold a file
// for a moment, so every open is tried up to kHostOpenAttempts times at once,
// without a pause: reads let others read but not write, the write-back at the
// end lets nobody in.
namespace door {

inline constexpr int kHostOpenAttempts = 21;
inline constexpr uint8_t kLastConference = 200;

// Record index of the file at path (records of into.size() bytes) into into;
// false when the file does not open within the attempts or the record is not
// there whole, and then into is unchanged.
bool ReadHostRecord(std::string_view path, size_t index, std::span<uint8_t> into);

template <class Of, size_t Size>
bool ReadHostRecord(std::string_view path, size_t index, support::Record<Of, Size>& into) {
    return ReadHostRecord(path, index, std::span<uint8_t>(into.Bytes()));
}

// The record over the first record of the file, opened deny-all. False when the
// file did not open within the attempts (nothing is written then); a failing
// write or close is a run-time error.
bool WriteHostRecord(std::string_view path, std::span<const uint8_t> record);

// A line for the sysop about the node's files: on the local screen, and on
// standard error ("varnoll: ...") where that is not the screen.
void TellSysopAboutNodeFiles(const std::string& line);

// The node's two files: "PCEDOOR.DA" and "EXPRESS.CF" with the node number, in HomeDir.
std::string DoorFileName();
std::string BoardFileName();

// Both node files into the caller record, with the derived state and the Ansi,
// Local and EnforceTimeLimit switches; a file missing or held too long leaves
// its flag false, and so does a directory in a file's place or a door
// information record with garbage in its yes-or-no bytes, which the sysop is
// told about.
void ReadHostFiles();

// The name of conference n from CONFER.CFG into the caller record's
// ConferenceName; left as it was when n is above 200 or the file is unreadable.
void ReadConference(uint8_t n);

}  // namespace door
