/*
 * Serves the DOS file functions through two tables. A handle picks a byte in the table that the
 * current PSP points to, and that byte picks an entry in the system table, which holds a host
 * descriptor or a device. Several handles may name one entry, and it is given up when its
 * reference count falls to zero. Opening first makes sure that a handle and an entry are free,
 * then opens the host file, takes the sharing claim, truncates if asked and hands out the handle.
 * InstallFiles has to set up the device entries before InitialiseHandleTable gives a PSP its
 * standard handles.
 */
#include "pc/dos/Files.h"

#include <array>
#include <cstdio>
#include <vector>

#include "pc/dos/Dos.h"
#include "pc/dos/Loader.h"
#include "pc/dos/Sharing.h"
#include "pc/dos/HostFileSystem.h"
#include "pc/machine/Memory.h"

namespace pc::dos {
namespace {

// 4400h device information bits.
constexpr uint16_t kInfoStandardInput = 0x0001;
constexpr uint16_t kInfoStandardOutput = 0x0002;
constexpr uint16_t kInfoNulDevice = 0x0004;
constexpr uint16_t kInfoCharacterDevice = 0x0080;
constexpr uint16_t kInfoNotWritten = 0x0040;
constexpr uint16_t kInfoNonRemovable = 0x0800;
// For a file the low bits hold the drive number. For a device the same bits are flags, and
// kInfoCharacterDevice tells the two cases apart.
constexpr uint16_t kInfoDriveMask = 0x003F;

constexpr uint16_t kAttributeReadOnly = 0x01;
constexpr uint16_t kAttributeVolume = 0x08;
constexpr uint16_t kAttributeDirectory = 0x10;

// The create functions take no open mode from the caller, so their handles get this one.
constexpr uint8_t kCompatibilityReadWrite = 0x02;

// The file position is not kept here. It belongs to the host descriptor, which is why duplicated
// handles move together.
struct OpenFile {
    int references = 0;  // handles naming this entry; 0: the entry is free
    DeviceKind device = DeviceKind::None;
    // Stays -1 for devices, which have no host file behind them.
    int descriptor = -1;
    host::ShareHold share;
    uint8_t openMode = 0;
    uint8_t drive = 0;
    // Read only by DeviceInformation, which reports it as a cleared bit 0040h.
    bool written = false;
    // Set by a seek to the end: writes then land at the end as the host finds it
    // at the moment of writing, even where a node without our sharing rules grew the file.
    bool followsEnd = false;
};

struct FileState {
    std::array<OpenFile, kSystemFileTableSize> table;
    // May be empty; reading from CON then gives zero bytes.
    ConsoleRead consoleRead;
    ConsoleWrite consoleWrite;
    bool standardErrorApart = false;  // handle 2 starts on the host's standard error, not CON
} files;

// The standard devices sit first in the table, as DOS keeps them.
enum StandardEntry : uint8_t { kAuxEntry = 0, kConEntry = 1, kPrnEntry = 2, kErrorEntry = 3, kFirstFileEntry = 4 };

// The sum is cut to 16 bits, so it stays in the table's segment: pointer 20000018h and handle 5
// give 2000h:001Dh. The range is not checked here, so callers must pass a handle below
// HandleCount.
FarPtr HandleSlot(uint16_t handle) {
    uint16_t psp = CurrentPsp();
    uint32_t pointer = PeekDword(FarPtr{psp, kPspHandlePointer});
    return FarPtr{uint16_t(pointer >> 16), uint16_t(pointer + handle)};
}

uint16_t HandleCount() { return PeekWord(FarPtr{CurrentPsp(), kPspHandleCount}); }

// Returns null for a handle beyond the PSP's count, for a byte outside the system table and for an
// entry nobody holds. Callers answer all three with error 6.
OpenFile* EntryOf(uint16_t handle) {
    if (handle >= HandleCount()) return nullptr;
    uint8_t index = PeekByte(HandleSlot(handle));
    if (index >= kSystemFileTableSize || files.table[index].references == 0) return nullptr;
    return &files.table[index];
}

// Returns the lowest closed handle, or -1 when none is left. A program that closes handle 1 while
// 0 is open gets 1 back from its next open or duplicate, which is how redirection works.
int FreeHandle() {
    for (uint16_t handle = 0; handle < HandleCount(); ++handle)
        if (PeekByte(HandleSlot(handle)) == kClosedHandle) return handle;
    return -1;
}

int FreeEntry() {
    // Starts behind the standard devices, so a file never takes one of their entries even while no
    // handle refers to them.
    for (size_t index = kFirstFileEntry; index < kSystemFileTableSize; ++index)
        if (files.table[index].references == 0) return int(index);
    return -1;
}

void ReleaseEntry(OpenFile& entry) {
    // With two handles on an entry, the first close only brings the count to 1 and the host file
    // stays open.
    if (--entry.references > 0) return;
    host::CloseHostFile(entry.descriptor);
    host::ReleaseShare(entry.share);
    // The standard devices keep their entry for the next process's handles.
    if (entry.device == DeviceKind::None) entry = OpenFile{};
}

uint16_t DosErrorOf(host::FileError error) {
    switch (error) {
    case host::FileError::None: return 0;
    case host::FileError::NotFound: return kFileNotFound;
    case host::FileError::PathNotFound: return kPathNotFound;
    case host::FileError::TooManyOpen: return kTooManyOpenFiles;
    case host::FileError::Exists: return kFileExists;
    // Host errors without a DOS code of their own are reported as access denied.
    default: return kAccessDenied;
    }
}

// Gives a new entry a handle and returns it in AX.
void HandOut(Registers& registers, int index, OpenFile entry) {
    // The caller has already checked that a handle is free, and nothing since then has used one
    // up, so -1 is not expected here.
    int handle = FreeHandle();
    entry.references = 1;
    files.table[size_t(index)] = std::move(entry);
    PokeByte(HandleSlot(uint16_t(handle)), uint8_t(index));
    registers.ax = uint16_t(handle);
    Succeed(registers);
}

// For an entry that has not reached the table yet: the descriptor and the claim exist only in the
// caller's local variable and would be lost with it.
void FailAndRelease(Registers& registers, OpenFile& entry, uint16_t error, uint16_t extended) {
    host::CloseHostFile(entry.descriptor);
    host::ReleaseShare(entry.share);
    Fail(registers, error, extended);
}

enum class Truncation { Keep, Truncate };

// Opens (or creates) a host file and takes its sharing claim before anything in
// the file changes, so a refused create leaves the other node's file whole.
void OpenHost(Registers& registers, const ResolvedName& name, uint8_t openMode, host::CreateKind create,
              Truncation truncation) {
    int index = FreeEntry();
    // Checked before the host is touched, so a create that runs out of handles or entries leaves
    // no new file behind.
    if (index < 0 || FreeHandle() < 0) return Fail(registers, kTooManyOpenFiles);
    Access access = AccessOf(openMode);
    host::FileInfo before = host::StatHostPath(name.hostPath);
    if (before.directory) return Fail(registers, kAccessDenied);
    // A read-only file can still be opened for reading.
    if (before.exists && before.readOnly && access != Access::Read) return Fail(registers, kAccessDenied);
    host::HostAccess hostAccess = access == Access::Read    ? host::HostAccess::Read
                                  : access == Access::Write ? host::HostAccess::Write
                                                            : host::HostAccess::ReadWrite;
    host::OpenResult opened = host::OpenHostFile(name.hostPath, hostAccess, create);
    if (opened.error != host::FileError::None) return Fail(registers, DosErrorOf(opened.error));
    OpenFile entry;
    entry.descriptor = opened.descriptor;
    entry.openMode = openMode;
    entry.drive = name.drive;
    // The identity comes from the open descriptor rather than the path, so the claim is made on
    // the file actually opened even if the name has since come to mean another.
    host::FileInfo info = host::StatHostDescriptor(opened.descriptor);
    host::ShareClaim claim = ClaimOf(access, ShareModeOf(openMode));
    FileAttribute attribute = info.readOnly ? FileAttribute::ReadOnly : FileAttribute::Writable;
    // The callback decides whether this claim can stand beside the ones already held, with the
    // file's read-only state as part of the decision.
    host::ClaimOutcome outcome = host::ClaimShare(info.device, info.inode, claim, [&](const host::ShareClaim& others) {
        return OpenAllowed(claim, others, attribute);
    });
    // A claim that could not be made is no claim: a writer without one would be
    // invisible to every other node, so it is refused as a sharing conflict.
    bool unguardedWriter = outcome.result == host::ClaimResult::Unavailable && access != Access::Read;
    // A reader whose claim was unavailable passes this test and opens without one. The refusals
    // give AX 5, while function 59h reports 20h.
    if (outcome.result == host::ClaimResult::Refused || unguardedWriter)
        return FailAndRelease(registers, entry, kAccessDenied, kSharingViolation);
    // From here the entry owns the claim, so a failed truncation releases it together with the
    // descriptor.
    entry.share = outcome.hold;
    if (truncation == Truncation::Truncate) {
        if (host::FileError error = host::TruncateHostFile(entry.descriptor, 0); error != host::FileError::None)
            return FailAndRelease(registers, entry, DosErrorOf(error), DosErrorOf(error));
    }
    HandOut(registers, index, std::move(entry));
}

// Makes a new entry even for a device that already has a standard one. No sharing claim is taken.
void OpenDevice(Registers& registers, DeviceKind device, uint8_t openMode) {
    int index = FreeEntry();
    if (index < 0 || FreeHandle() < 0) return Fail(registers, kTooManyOpenFiles);
    OpenFile entry;
    entry.device = device;
    entry.openMode = openMode;
    HandOut(registers, index, std::move(entry));
}

void Open(Registers& registers) {
    uint8_t openMode = registers.al();
    // Checked before the name is looked at, so a bad mode on a missing file gives error 0Ch and
    // not 2.
    if (!ValidOpenMode(openMode)) return Fail(registers, kInvalidAccessCode);
    ResolvedName name = ResolveName(ReadAsciiz(FarPtr{registers.ds, registers.dx}), NameUse::Existing);
    // Devices come before the error test, so a device name opens whatever the lookup reported
    // about a file.
    if (name.device != DeviceKind::None) return OpenDevice(registers, name.device, openMode);
    if (name.error) return Fail(registers, name.error);
    OpenHost(registers, name, openMode, host::CreateKind::OpenExisting, Truncation::Keep);
}

void Create(Registers& registers) {
    if (registers.cx & (kAttributeVolume | kAttributeDirectory)) return Fail(registers, kAccessDenied);
    ResolvedName name = ResolveName(ReadAsciiz(FarPtr{registers.ds, registers.dx}), NameUse::ForCreate);
    if (name.device != DeviceKind::None) return OpenDevice(registers, name.device, kCompatibilityReadWrite);
    if (name.error) return Fail(registers, name.error);
    // Only a file made by this call receives the read-only attribute; one that was already there
    // keeps its own.
    bool existed = name.exists;
    OpenHost(registers, name, kCompatibilityReadWrite, host::CreateKind::CreateOrOpen, Truncation::Truncate);
    // The attribute is set after the open because OpenHost refuses read and write access to a file
    // that is already read-only.
    if (!registers.Carry() && !existed && (registers.cx & kAttributeReadOnly))
        host::SetHostReadOnly(name.hostPath, true);
}

// 5Bh: like 3Ch, but an existing file is left as it is and refused with 50h.
void CreateNew(Registers& registers) {
    if (registers.cx & (kAttributeVolume | kAttributeDirectory)) return Fail(registers, kAccessDenied);
    ResolvedName name = ResolveName(ReadAsciiz(FarPtr{registers.ds, registers.dx}), NameUse::ForCreate);
    if (name.device != DeviceKind::None) return OpenDevice(registers, name.device, kCompatibilityReadWrite);
    if (name.error) return Fail(registers, name.error);
    if (name.exists) return Fail(registers, kFileExists);
    // The file may appear between the test above and this call. CreateNew makes the host refuse it
    // then, which also comes out as error 50h.
    OpenHost(registers, name, kCompatibilityReadWrite, host::CreateKind::CreateNew, Truncation::Keep);
    if (!registers.Carry() && (registers.cx & kAttributeReadOnly)) host::SetHostReadOnly(name.hostPath, true);
}

// 5Ah: DS:DX names a directory (ending in "\" or not) with room for 13 more bytes;
// the new name is appended there.
void CreateUnique(Registers& registers) {
    FarPtr path{registers.ds, registers.dx};
    std::string directory = ReadAsciiz(path);
    std::string prefix = directory;
    // "C:\TMP" gets a separator; "C:\TMP\", "C:" and an empty path do not.
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':') prefix += "\\";
    // Lives across calls and is not reset by InstallFiles, so names already tried are not tried
    // again until the counter wraps.
    static uint32_t serial = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char generated[9];
        // Makes eight hex digits, 5A000000 first and 5A000001 next. The mask keeps the counter in
        // the low six digits, so the name always fits the nine-byte buffer with its zero.
        std::snprintf(generated, sizeof generated, "%08X", unsigned(0x5A000000u + (serial++ & 0xFFFFFF)));
        ResolvedName name = ResolveName(prefix + generated, NameUse::ForCreate);
        if (name.error) return Fail(registers, name.error);
        if (name.exists) continue;
        OpenHost(registers, name, kCompatibilityReadWrite, host::CreateKind::CreateNew, Truncation::Keep);
        // Another program took the name after the test above, so the next one is tried. Other
        // failures go back to the caller.
        if (registers.Carry() && registers.ax == kFileExists) continue;
        if (registers.Carry()) return;
        // Only the part missing from the caller's buffer is written: "C:\TMP" gets "\5A000000",
        // while "C:\TMP\" gets "5A000000".
        std::string written = prefix.substr(directory.size()) + generated;
        // Runs one step past the text to write the closing zero.
        for (size_t i = 0; i <= written.size(); ++i)
            PokeByte(path + uint16_t(directory.size() + i), i < written.size() ? uint8_t(written[i]) : 0);
        return;
    }
    Fail(registers, kAccessDenied);
}

void Close(Registers& registers) {
    OpenFile* entry = EntryOf(registers.bx);
    if (!entry) return Fail(registers, kInvalidHandle);
    // The entry was looked up first, because this byte is the only way from the handle to it.
    PokeByte(HandleSlot(registers.bx), kClosedHandle);
    ReleaseEntry(*entry);
    Succeed(registers);
}

bool MayRead(const OpenFile& entry) { return AccessOf(entry.openMode) != Access::Write; }
bool MayWrite(const OpenFile& entry) { return AccessOf(entry.openMode) != Access::Read; }

void Read(Registers& registers) {
    OpenFile* entry = EntryOf(registers.bx);
    if (!entry) return Fail(registers, kInvalidHandle);
    if (!MayRead(*entry)) return Fail(registers, kAccessDenied);
    // Reading moves the position, so a later write has to land there and not at the end of the
    // file.
    entry->followsEnd = false;
    std::vector<uint8_t> buffer(registers.cx);
    size_t count = 0;
    if (entry->device == DeviceKind::Con) {
        // The remaining devices match neither branch and leave count at 0, which a program sees as
        // end of file.
        count = files.consoleRead ? files.consoleRead(buffer) : 0;
    } else if (entry->device == DeviceKind::None) {
        host::TransferResult result = host::ReadHostFile(entry->descriptor, buffer);
        if (result.error != host::FileError::None) return Fail(registers, DosErrorOf(result.error));
        count = result.count;
    }
    // Only the bytes received are copied; the rest of the caller's buffer keeps its contents.
    WriteBlock(FarPtr{registers.ds, registers.dx}, std::span<const uint8_t>(buffer.data(), count));
    registers.ax = uint16_t(count);
    Succeed(registers);
}

// A count of zero sets the file's length to the current position, as DOS does.
void Write(Registers& registers) {
    OpenFile* entry = EntryOf(registers.bx);
    if (!entry) return Fail(registers, kInvalidHandle);
    if (!MayWrite(*entry)) return Fail(registers, kAccessDenied);
    std::vector<uint8_t> buffer(registers.cx);
    ReadBlock(FarPtr{registers.ds, registers.dx}, buffer);
    // Devices report the full count as written, even NUL, which drops the data.
    size_t count = buffer.size();
    if (entry->device == DeviceKind::Con && files.consoleWrite) files.consoleWrite(buffer);
    if (entry->device == DeviceKind::StandardError) host::WriteStandardError(buffer);
    if (entry->device == DeviceKind::None) {
        entry->written = true;
        if (buffer.empty()) {
            // A seek of zero bytes asks the host for the position without moving it. At position
            // 100 the file is then cut or extended to 100 bytes.
            host::SeekResult here = host::SeekHostFile(entry->descriptor, 0, host::SeekOrigin::Current);
            host::FileError error = here.error != host::FileError::None
                                        ? here.error
                                        : host::TruncateHostFile(entry->descriptor, here.position);
            if (error != host::FileError::None) return Fail(registers, DosErrorOf(error));
        } else {
            // Appending leaves followsEnd set, so a run of writes after one seek to the end keeps
            // following the end.
            host::TransferResult result = entry->followsEnd ? host::AppendHostFile(entry->descriptor, buffer)
                                                            : host::WriteHostFile(entry->descriptor, buffer);
            if (result.error != host::FileError::None) return Fail(registers, DosErrorOf(result.error));
            // May be less than CX with carry still clear; the program has to compare the two.
            count = result.count;
        }
    }
    registers.ax = uint16_t(count);
    Succeed(registers);
}

void Seek(Registers& registers) {
    OpenFile* entry = EntryOf(registers.bx);
    if (!entry) return Fail(registers, kInvalidHandle);
    if (registers.al() > 2) return Fail(registers, kInvalidFunction);
    if (entry->device != DeviceKind::None) {
        // A device has no position, so a seek on it succeeds and reports 0.
        registers.ax = registers.dx = 0;
        return Succeed(registers);
    }
    // CX:DX is a signed 32-bit distance for all three origins: CX FFFFh with DX FFF0h means 16
    // bytes back.
    int64_t offset = int32_t(uint32_t(registers.cx) << 16 | registers.dx);
    host::SeekOrigin origin = registers.al() == 0   ? host::SeekOrigin::Start
                              : registers.al() == 1 ? host::SeekOrigin::Current
                                                    : host::SeekOrigin::End;
    host::SeekResult result = host::SeekHostFile(entry->descriptor, offset, origin);
    // The host refuses a position before the start of the file, which DOS would keep.
    if (result.error != host::FileError::None) return Fail(registers, kInvalidFunction);
    // Only a seek to the exact end turns this on. Any other successful seek, such as one byte
    // before the end, turns it off.
    entry->followsEnd = origin == host::SeekOrigin::End && offset == 0;
    // The position returns in DX:AX, so 12345h gives DX 1 and AX 2345h.
    registers.ax = uint16_t(result.position);
    registers.dx = uint16_t(result.position >> 16);
    Succeed(registers);
}

// 68h: what was written to the handle is on the disk when this returns.
void Commit(Registers& registers) {
    OpenFile* entry = EntryOf(registers.bx);
    if (!entry) return Fail(registers, kInvalidHandle);
    // For a device there is nothing to flush, and the call simply succeeds.
    if (entry->device == DeviceKind::None) {
        if (host::FileError error = host::SyncHostFile(entry->descriptor); error != host::FileError::None)
            return Fail(registers, DosErrorOf(error));
    }
    Succeed(registers);
}

// CON gives 0083h. A file on drive number 2 gives 0842h until something is written to it and 0802h
// after that.
uint16_t DeviceInformation(const OpenFile& entry) {
    switch (entry.device) {
    case DeviceKind::Con: return kInfoCharacterDevice | kInfoStandardInput | kInfoStandardOutput;
    case DeviceKind::Nul: return kInfoCharacterDevice | kInfoNulDevice;
    case DeviceKind::StandardError: return kInfoCharacterDevice;
    case DeviceKind::None: break;
    }
    uint16_t info = uint16_t((entry.drive & kInfoDriveMask) | kInfoNonRemovable);
    return entry.written ? info : uint16_t(info | kInfoNotWritten);
}

constexpr uint8_t kGetDeviceInformation = 0x00;
constexpr uint8_t kHandleIsRemote = 0x0A;

void IoControl(Registers& registers) {
    if (registers.al() != kGetDeviceInformation && registers.al() != kHandleIsRemote)
        return Fail(registers, kInvalidFunction);
    OpenFile* entry = EntryOf(registers.bx);
    if (!entry) return Fail(registers, kInvalidHandle);
    // Every drive is local to this PC: bit 15 of 440Ah stays clear.
    registers.dx = registers.al() == kGetDeviceInformation ? DeviceInformation(*entry) : 0;
    // Function 440Ah leaves AX as the caller set it.
    if (registers.al() == kGetDeviceInformation) registers.ax = registers.dx;
    Succeed(registers);
}

void Duplicate(Registers& registers) {
    OpenFile* entry = EntryOf(registers.bx);
    if (!entry) return Fail(registers, kInvalidHandle);
    int handle = FreeHandle();
    if (handle < 0) return Fail(registers, kTooManyOpenFiles);
    // Copying the byte makes both handles name one entry, so they share position, open mode and
    // the followsEnd state.
    PokeByte(HandleSlot(uint16_t(handle)), PeekByte(HandleSlot(registers.bx)));
    // Without this, closing either handle would close the file under the other.
    ++entry->references;
    registers.ax = uint16_t(handle);
    Succeed(registers);
}

void ForceDuplicate(Registers& registers) {
    OpenFile* entry = EntryOf(registers.bx);
    if (!entry || registers.cx >= HandleCount()) return Fail(registers, kInvalidHandle);
    // Has to come before the release below, which could otherwise close the very entry that is to
    // be duplicated.
    if (registers.cx == registers.bx) return Succeed(registers);
    // If CX already names the same entry through another handle, its count falls from 2 to 1 here
    // and rises to 2 again below, so the file stays open.
    if (OpenFile* previous = EntryOf(registers.cx)) ReleaseEntry(*previous);
    PokeByte(HandleSlot(registers.cx), PeekByte(HandleSlot(registers.bx)));
    ++entry->references;
    Succeed(registers);
}

}  // namespace

// InstallFiles puts the host's standard streams in place through this, so another console has to
// be set after it.
void SetConsoleDevice(ConsoleRead read, ConsoleWrite write) {
    files.consoleRead = std::move(read);
    files.consoleWrite = std::move(write);
}

// Closes entries whatever their reference counts. Bytes left in a PSP's handle table then name
// free entries, which EntryOf rejects. The device entries are cleared as well, so InstallFiles
// must run before they are used again.
void ReleaseFiles() {
    for (OpenFile& entry : files.table) {
        host::CloseHostFile(entry.descriptor);
        host::ReleaseShare(entry.share);
        entry = OpenFile{};
    }
}

void InstallFiles(unsigned stopDeadAtWrite) {
    ReleaseFiles();
    host::StopDeadAtWrite(stopDeadAtWrite);
    // AUX and PRN behave as NUL: output to them is dropped and reads give nothing. The device
    // entries start with no references; InitialiseHandleTable adds them.
    files.table[kAuxEntry].device = DeviceKind::Nul;
    files.table[kConEntry].device = DeviceKind::Con;
    files.table[kPrnEntry].device = DeviceKind::Nul;
    files.table[kErrorEntry].device = DeviceKind::StandardError;
    for (uint8_t index : {kAuxEntry, kConEntry, kPrnEntry, kErrorEntry})
        files.table[index].openMode = kCompatibilityReadWrite;
    files.standardErrorApart = false;
    SetConsoleDevice([](std::span<uint8_t> into) { return host::ReadStandardInput(into); },
                     [](std::span<const uint8_t> from) { host::WriteStandardOutput(from); });
    RegisterFunction(0x3C, Create);
    RegisterFunction(0x3D, Open);
    RegisterFunction(0x3E, Close);
    RegisterFunction(0x3F, Read);
    RegisterFunction(0x40, Write);
    RegisterFunction(0x42, Seek);
    RegisterFunction(0x44, IoControl);
    RegisterFunction(0x45, Duplicate);
    RegisterFunction(0x46, ForceDuplicate);
    RegisterFunction(0x5A, CreateUnique);
    RegisterFunction(0x5B, CreateNew);
    RegisterFunction(0x68, Commit);
}

// Takes effect for PSPs whose handle table is filled afterwards. InstallFiles resets the choice,
// so call this between the two.
void SendStandardErrorToHost() { files.standardErrorApart = true; }

// Looks the handle up in the current PSP; a closed or invalid one becomes a null stream.
ChildStream ChildStreamOf(uint16_t handle) {
    const OpenFile* entry = EntryOf(handle);
    if (!entry || entry->device == DeviceKind::Nul) return {StreamKind::Null, -1};
    // Standard error apart is the host's, which a child of a headless PC keeps as its own.
    if (entry->device == DeviceKind::Con || entry->device == DeviceKind::StandardError)
        return {StreamKind::Console, -1};
    // The descriptor still belongs to the table entry; the caller gets its number, not a
    // duplicate.
    return {StreamKind::Descriptor, entry->descriptor};
}

void InitialiseHandleTable(uint16_t psp) {
    // Closes all default handles first, so those after the five standard ones are free.
    FillBlock(FarPtr{psp, kPspHandleTable}, kDefaultHandleCount, kClosedHandle);
    uint8_t error = files.standardErrorApart ? kErrorEntry : kConEntry;
    const uint8_t standard[] = {kConEntry, kConEntry, error, kAuxEntry, kPrnEntry};
    for (uint16_t handle = 0; handle < 5; ++handle) {
        PokeByte(FarPtr{psp, uint16_t(kPspHandleTable + handle)}, standard[handle]);
        // CON gains three references here, or two when standard error is apart. They keep its
        // entry from counting as closed while this PSP's handles use it.
        ++files.table[standard[handle]].references;
    }
    PokeWord(FarPtr{psp, kPspHandleCount}, kDefaultHandleCount);
    // Points the PSP at the table inside itself, which is where HandleSlot starts from.
    PokeDword(FarPtr{psp, kPspHandlePointer}, uint32_t(psp) << 16 | kPspHandleTable);
}

}  // namespace pc::dos
