#include "support/runtime/RecordFile.h"

#include "support/runtime/DosCalls.h"

namespace support::runtime {
namespace {

bool Open(const RecordFile& file) { return file.mode == kModeInOut; }

uint16_t CheckOpen(const RecordFile& file) {
    if (file.mode != kModeClosed && file.mode != kModeInOut) return kFileNotAssigned;
    return Open(file) ? 0 : uint16_t(kFileNotOpen);
}

void OpenWith(RecordFile& file, uint16_t recordSize, DosAnswer (*open)(const std::string&), IoCheck check,
              const std::source_location& where) {
    if (file.mode != kModeClosed && file.mode != kModeInOut) return ReportIo(kFileNotAssigned, check, where);
    if (Open(file)) Close(file, IoCheck::Deferred, where);
    DosAnswer opened = open(file.name);
    if (opened.error) return ReportIo(opened.error, check, where);
    file.handle = uint16_t(opened.value);
    file.recordSize = recordSize ? recordSize : 1;
    file.mode = kModeInOut;
}

DosAnswer OpenExisting(const std::string& name) { return DosOpen(name, FileOpenMode()); }

}  // namespace

void Assign(RecordFile& file, const std::string& name) {
    file = RecordFile{};
    file.mode = kModeClosed;
    if (name.size() < kTextNameSize) file.name = name;
}

void Reset(RecordFile& file, uint16_t recordSize, IoCheck check, std::source_location where) {
    OpenWith(file, recordSize, OpenExisting, check, where);
}

void Rewrite(RecordFile& file, uint16_t recordSize, IoCheck check, std::source_location where) {
    OpenWith(file, recordSize, DosCreate, check, where);
}

void Seek(RecordFile& file, uint32_t record, IoCheck check, std::source_location where) {
    if (uint16_t error = CheckOpen(file)) return ReportIo(error, check, where);
    ReportIo(DosSeek(file.handle, int32_t(record * file.recordSize), kDosSeekStart).error, check, where);
}

void Read(RecordFile& file, std::span<uint8_t> record, IoCheck check, std::source_location where) {
    if (uint16_t error = CheckOpen(file)) return ReportIo(error, check, where);
    DosAnswer got = DosRead(file.handle, record);
    if (got.error) return ReportIo(got.error, check, where);
    if (got.value < record.size()) ReportIo(kDiskReadError, check, where);
}

void Write(RecordFile& file, std::span<const uint8_t> record, IoCheck check, std::source_location where) {
    if (uint16_t error = CheckOpen(file)) return ReportIo(error, check, where);
    DosAnswer put = DosWrite(file.handle, record);
    if (put.error) return ReportIo(put.error, check, where);
    if (put.value < record.size()) ReportIo(kDiskWriteError, check, where);
}

uint32_t FileSize(RecordFile& file, IoCheck check, std::source_location where) {
    if (uint16_t error = CheckOpen(file)) {
        ReportIo(error, check, where);
        return 0;
    }
    DosAnswer here = DosSeek(file.handle, 0, kDosSeekCurrent);
    DosAnswer end = DosSeek(file.handle, 0, kDosSeekEnd);
    DosAnswer back = DosSeek(file.handle, int32_t(here.value), kDosSeekStart);
    uint16_t error = here.error ? here.error : end.error ? end.error : back.error;
    ReportIo(error, check, where);
    return error ? 0 : end.value / file.recordSize;
}

void Close(RecordFile& file, IoCheck check, std::source_location where) {
    if (uint16_t error = CheckOpen(file)) return ReportIo(error, check, where);
    uint16_t error = DosClose(file.handle);
    file.mode = kModeClosed;
    ReportIo(error, check, where);
}

}  // namespace support::runtime
