#pragma once
#include <cstdint>
#include <source_location>
#include <span>
#include <string>

#include "support/runtime/InOut.h"
#include "support/runtime/TextFile.h"

// Record files: whole records of a fixed size, numbered from 0. Reset opens an
// existing file with the current FileOpenMode; Rewrite creates (or truncates) one.
namespace support::runtime {

struct RecordFile {
    uint16_t handle = kUnopenedHandle;
    uint16_t mode = 0;  // kModeClosed or kModeInOut once assigned
    uint16_t recordSize = 0;
    std::string name;
};

void Assign(RecordFile& file, const std::string& name);
void Reset(RecordFile& file, uint16_t recordSize, IoCheck check = IoCheck::Raise,
           std::source_location where = std::source_location::current());
void Rewrite(RecordFile& file, uint16_t recordSize, IoCheck check = IoCheck::Raise,
             std::source_location where = std::source_location::current());
void Seek(RecordFile& file, uint32_t record, IoCheck check = IoCheck::Raise,
          std::source_location where = std::source_location::current());
// One record: `record` holds recordSize bytes. A record cut short by the end of
// the file is error 100, one DOS would not take whole is error 101.
void Read(RecordFile& file, std::span<uint8_t> record, IoCheck check = IoCheck::Raise,
          std::source_location where = std::source_location::current());
void Write(RecordFile& file, std::span<const uint8_t> record, IoCheck check = IoCheck::Raise,
           std::source_location where = std::source_location::current());
// The number of whole records.
uint32_t FileSize(RecordFile& file, IoCheck check = IoCheck::Raise,
                  std::source_location where = std::source_location::current());
void Close(RecordFile& file, IoCheck check = IoCheck::Raise, std::source_location where = std::source_location::current());

}  // namespace support::runtime
