#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "door/core/HostRecords.h"

// Reading the host BBS's files. Other nodes and the BBS itself may hold a file
// for a moment, so every open lets others read but not write and is tried up to
// kHostOpenAttempts times at once, without a pause.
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

// The name of conference n from CONFER.CFG into the caller record's
// ConferenceName; left as it was when n is above 200 or the file is unreadable.
void ReadConference(uint8_t n);

}  // namespace door
