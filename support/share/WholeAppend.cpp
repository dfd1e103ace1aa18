#include "support/share/WholeAppend.h"

#include <span>

#include "support/runtime/TextFile.h"

#include "support/runtime/InOut.h"
#include "support/share/ShareTextFile.h"

namespace support::share {
namespace {

using namespace runtime;

constexpr uint16_t kFileNotFound = 2;

// Another node may make the file between a failed open and the create: 5Bh
// then finds it and leaves it whole.
DosAnswer OpenOrMake(const std::string& name, ExistingFile existing) {
    SetShareMode(OthersMayRead::Yes, OthersMayWrite::No);
    if (existing == ExistingFile::Refuse) {
        DosAnswer created = DosCreateNew(name);
        if (created.error) return created;
        DosClose(uint16_t(created.value));
        return DosOpen(name, FileOpenMode());
    }
    DosAnswer opened = DosOpen(name, FileOpenMode());
    if (opened.error != kFileNotFound) return opened;
    if (uint16_t error = DosCreateIfMissing(name)) return {error, 0};
    return DosOpen(name, FileOpenMode());
}

// The handle's position is just past `written` bytes of the block: back to
// where the block began, and the file cut there.
void TakeBack(uint16_t handle, uint32_t written) {
    if (DosSeek(handle, -int32_t(written), kDosSeekCurrent).error) return;
    DosTruncateHere(handle);
}

// The file's last byte, read from before its end; the position is left at the end.
bool EndsInsideALine(uint16_t handle) {
    DosAnswer end = DosSeek(handle, 0, kDosSeekEnd);
    if (end.error || end.value == 0) return false;
    if (DosSeek(handle, -1, kDosSeekEnd).error) return false;
    uint8_t last = 0;
    DosAnswer got = DosRead(handle, std::span<uint8_t>(&last, 1));
    return !got.error && got.value == 1 && last != '\n' && last != uint8_t(kCtrlZ);
}

uint16_t WriteAtEnd(uint16_t handle, std::string_view block, LineStart start) {
    std::string text = start == LineStart::Fresh && EndsInsideALine(handle) ? "\r\n" + std::string(block) : std::string(block);
    if (text.size() > kLargestWholeAppend) return kDiskWriteError;
    // A seek to the end makes DOS write where the end is at the moment of writing.
    if (DosAnswer end = DosSeek(handle, 0, kDosSeekEnd); end.error) return end.error;
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    DosAnswer put = DosWrite(handle, bytes);
    if (put.error) return put.error;
    if (put.value < text.size()) {
        TakeBack(handle, put.value);
        return kDiskWriteError;
    }
    if (uint16_t error = DosCommit(handle)) {
        TakeBack(handle, put.value);
        return error;
    }
    return 0;
}

}  // namespace

uint16_t AppendWhole(const std::string& name, std::string_view block, ExistingFile existing, LineStart start) {
    if (block.size() > kLargestWholeAppend) return kDiskWriteError;
    DosAnswer opened = OpenOrMake(name, existing);
    if (opened.error) return opened.error;
    uint16_t handle = uint16_t(opened.value);
    uint16_t error = WriteAtEnd(handle, block, start);
    DosClose(handle);
    // A file made for this block alone is not left behind empty.
    if (error && existing == ExistingFile::Refuse) DosDelete(name);
    return error;
}

}  // namespace support::share
