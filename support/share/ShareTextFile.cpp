#include "support/share/ShareTextFile.h"

#include "support/runtime/DosCalls.h"
#include "support/runtime/InOut.h"

namespace support::share {
namespace {

using namespace runtime;

constexpr uint8_t kSharingBits = 0xF8;
constexpr uint16_t kModeAccessBits = 0x0003;
constexpr uint16_t kFileNotFound = 2;

uint8_t StoredOpenMode(const ShareTextFile& file) { return file.userData[0]; }

void StoreOpenMode(ShareTextFile& file, uint16_t mode) {
    file.userData[0] = uint8_t(mode);
    file.userData[1] = uint8_t(mode >> 8);
}

// Create truncates, then the file is opened again with the sharing bits: a
// create alone would open it in compatibility mode.
DosAnswer CreateThenOpen(const std::string& name, uint8_t openMode) {
    DosAnswer created = DosCreate(name);
    if (created.error) return created;
    if (uint16_t error = DosClose(uint16_t(created.value))) return {error, 0};
    return DosOpen(name, openMode);
}

// For an append: a missing file is made with "create new", which leaves a file
// that another node made in the meantime as it is, then opened with the sharing bits.
DosAnswer CreateMissingThenOpen(const std::string& name, uint8_t openMode) {
    if (uint16_t error = DosCreateIfMissing(name)) return {error, 0};
    return DosOpen(name, openMode);
}

// A step that fails after a handle was obtained gives the handle back, so a
// refused append never leaves a file open behind the door.
uint16_t Refuse(ShareTextFile& file, uint16_t error, const DosAnswer* opened) {
    if (opened && !opened->error) DosClose(uint16_t(opened->value));
    file.mode = kModeClosed;
    return error;
}

}  // namespace

void SetShareMode(OthersMayRead read, OthersMayWrite write) {
    constexpr uint8_t kDenyNone = 0x42, kDenyWrite = 0x22, kDenyRead = 0x32, kDenyBoth = 0x12;
    bool mayRead = read == OthersMayRead::Yes;
    bool mayWrite = write == OthersMayWrite::Yes;
    SetFileOpenMode(mayRead ? (mayWrite ? kDenyNone : kDenyWrite) : (mayWrite ? kDenyRead : kDenyBoth));
}

void AssignShared(ShareTextFile& file, const std::string& name, OthersMayRead read, OthersMayWrite write) {
    SetShareMode(read, write);
    Assign(file, name);
    file.openOperation = ShareOpen;
}

uint8_t SharedFileState(const ShareTextFile& file) {
    switch (file.mode) {
    case kModeClosed: return 1;
    case kModeInput: return 2;
    case kModeOutput: return 3;
    case kModeInOut: return 4;
    default: return 0;
    }
}

uint16_t ShareOpen(ShareTextFile& file) {
    uint16_t openMode = uint16_t((FileOpenMode() & kSharingBits) + (file.mode & kModeAccessBits) - 1);
    StoreOpenMode(file, openMode);
    uint8_t dosMode = StoredOpenMode(file);
    std::string name = NameOf(file);
    DosAnswer opened;
    if (file.mode == kModeInput) {
        opened = DosOpen(name, dosMode);
        file.inOutOperation = ShareFill;
        file.flushOperation = nullptr;
    } else if (file.mode == kModeOutput) {
        opened = CreateThenOpen(name, dosMode);
        file.inOutOperation = file.flushOperation = ShareEmpty;
    } else {
        opened = DosOpen(name, dosMode);
        // Only a missing file is created, and never truncated: one another node
        // holds at this moment may be free again by the time of the create.
        if (opened.error == kFileNotFound) opened = CreateMissingThenOpen(name, dosMode);
        if (!opened.error) {
            if (DosAnswer end = DosSeek(uint16_t(opened.value), 0, kDosSeekEnd); end.error)
                return Refuse(file, end.error, &opened);
        }
        file.inOutOperation = file.flushOperation = ShareEmpty;
        file.bufferPosition = file.bufferEnd = 0;
        if (!opened.error) file.mode = kModeOutput;
    }
    if (opened.error) return Refuse(file, opened.error, nullptr);
    file.closeOperation = ShareClose;
    file.handle = uint16_t(opened.value);
    return 0;
}

uint16_t ShareFill(ShareTextFile& file) { return FileFill(file); }

uint16_t ShareEmpty(ShareTextFile& file) { return FileEmpty(file); }

uint16_t ShareClose(ShareTextFile& file) {
    uint16_t error = DosClose(file.handle);
    if (!error) file.mode = kModeClosed;
    return error;
}

}  // namespace support::share
