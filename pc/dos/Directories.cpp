#include "pc/dos/Directories.h"

#include <map>
#include <vector>

#include "pc/dos/CriticalError.h"
#include "pc/dos/Dos.h"
#include "pc/dos/Names.h"
#include "pc/dos/HostFileSystem.h"
#include "pc/dos/HostShareLock.h"
#include "pc/machine/Memory.h"

namespace pc::dos {
namespace {

constexpr uint8_t kLastDrive = 26;

constexpr uint16_t kAttributeReadOnly = 0x01;
constexpr uint16_t kAttributeHidden = 0x02;
constexpr uint16_t kAttributeSystem = 0x04;
constexpr uint16_t kAttributeVolume = 0x08;
constexpr uint16_t kAttributeDirectory = 0x10;
constexpr uint16_t kAttributeArchive = 0x20;
constexpr uint16_t kAttributeDevice = 0x40;

// Find results in the DTA; bytes 00h-14h are DOS's own search state.
constexpr uint16_t kDtaSearchId = 0x0D;
constexpr uint16_t kDtaAttribute = 0x15;
constexpr uint16_t kDtaTime = 0x16;
constexpr uint16_t kDtaDate = 0x18;
constexpr uint16_t kDtaSize = 0x1A;
constexpr uint16_t kDtaName = 0x1E;
constexpr size_t kDtaNameLength = 13;
constexpr size_t kKeptSearches = 64;

constexpr uint16_t kCurrentDirectoryLength = 64;
// A handler that keeps answering Retry gets a few; then the call fails.
constexpr int kCriticalRetries = 3;
// The exit code of a program DOS ends for an Abort answer.
constexpr uint8_t kAbortedByCriticalError = 0x00;
constexpr uint16_t kCurrentDirectorySuccess = 0x0100;

struct FoundEntry {
    std::string name;  // upper-case 8.3
    uint8_t attribute = 0;
    uint32_t size = 0;
    int64_t modifiedSeconds = 0;
};

struct Search {
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

struct DirectoryState {
    FarPtr dta;
    std::map<uint32_t, Search> searches;  // by the id kept in the DTA
    uint32_t nextSearchId = 1;
} directories;

uint8_t AttributeOf(const host::FileInfo& info) {
    // A directory no one may write to shows as read-only, as DOS's attribute
    // on a directory tells programs not to put files there.
    if (info.directory) return uint8_t(kAttributeDirectory | (info.readOnly ? kAttributeReadOnly : 0));
    // A host device under a file's name is no file: DOS marks a device so.
    if (info.special) return uint8_t(kAttributeDevice | kAttributeReadOnly);
    return uint8_t(kAttributeArchive | (info.readOnly ? kAttributeReadOnly : 0));
}

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper((unsigned char)c));
    return text;
}

void SelectDisk(Registers& registers) {
    SelectDrive(registers.dl());
    registers.SetAl(kLastDrive);
}

void CurrentDisk(Registers& registers) { registers.SetAl(CurrentDrive()); }

void SetDta(Registers& registers) { directories.dta = FarPtr{registers.ds, registers.dx}; }

void GetDta(Registers& registers) {
    registers.es = directories.dta.segment;
    registers.bx = directories.dta.offset;
}

void ChangeDirectoryFunction(Registers& registers) {
    if (uint16_t error = ChangeDirectory(ReadAsciiz(FarPtr{registers.ds, registers.dx}))) return Fail(registers, error);
    Succeed(registers);
}

void GetCurrentDirectory(Registers& registers) {
    uint8_t drive = registers.dl() == 0 ? CurrentDrive() : uint8_t(registers.dl() - 1);
    if (!DriveMapped(drive)) return Fail(registers, kInvalidDrive);
    std::string text = CurrentDirectoryText(drive).substr(0, kCurrentDirectoryLength - 1);
    for (int retries = 0; !DriveReady(drive); ++retries) {
        CriticalAnswer answer = RaiseCriticalError(drive, kDriveNotReady);
        if (answer == CriticalAnswer::Ignore) break;
        if (answer == CriticalAnswer::Abort) throw ProgramTerminated{kAbortedByCriticalError};
        if (answer == CriticalAnswer::Fail || retries == kCriticalRetries) return Fail(registers, kFailOnCriticalError);
    }
    FarPtr buffer{registers.ds, registers.si};
    for (size_t i = 0; i <= text.size(); ++i) PokeByte(buffer + uint16_t(i), i < text.size() ? uint8_t(text[i]) : 0);
    registers.ax = kCurrentDirectorySuccess;
    Succeed(registers);
}

bool OpenedAnywhere(const host::FileInfo& info) {
    bool opened = false;
    host::ClaimShare(info.device, info.inode, {}, [&](const host::ShareClaim& others) {
        opened = others.read || others.write || others.compatibility || others.shared;
        return false;
    });
    return opened;
}

void Delete(Registers& registers) {
    ResolvedName name = ResolveName(ReadAsciiz(FarPtr{registers.ds, registers.dx}), NameUse::Existing);
    if (name.device != DeviceKind::None) return Fail(registers, kAccessDenied);
    if (name.error) return Fail(registers, name.error);
    host::FileInfo info = host::StatHostPath(name.hostPath);
    if (info.directory || info.readOnly || OpenedAnywhere(info)) return Fail(registers, kAccessDenied);
    if (host::RemoveHostFile(name.hostPath) != host::FileError::None) return Fail(registers, kAccessDenied);
    Succeed(registers);
}

constexpr uint8_t kGetAttributes = 0x00;
constexpr uint8_t kSetAttributes = 0x01;

void Attributes(Registers& registers) {
    if (registers.al() != kGetAttributes && registers.al() != kSetAttributes) return Fail(registers, kInvalidFunction);
    ResolvedName name = ResolveName(ReadAsciiz(FarPtr{registers.ds, registers.dx}), NameUse::Existing);
    if (name.device != DeviceKind::None) return Fail(registers, kFileNotFound);
    if (name.error) return Fail(registers, name.error);
    host::FileInfo info = host::StatHostPath(name.hostPath);
    if (registers.al() == kGetAttributes) {
        registers.cx = AttributeOf(info);
        return Succeed(registers);
    }
    if (registers.cx & (kAttributeVolume | kAttributeDirectory)) return Fail(registers, kAccessDenied);
    if (info.directory) return Fail(registers, kAccessDenied);
    if (host::SetHostReadOnly(name.hostPath, registers.cx & kAttributeReadOnly) != host::FileError::None)
        return Fail(registers, kAccessDenied);
    Succeed(registers);
}

// Normal files, read-only and archived ones always match; hidden, system and
// directories only when asked for. There are no volume labels to find.
bool AttributeMatches(uint8_t attribute, uint16_t mask) {
    uint8_t special = attribute & (kAttributeHidden | kAttributeSystem | kAttributeDirectory);
    return (special & ~mask) == 0;
}

void PutFound(const FoundEntry& entry) {
    FarPtr dta = directories.dta;
    PokeByte(dta + kDtaAttribute, entry.attribute);
    host::LocalStamp stamp = host::HostLocalTime(entry.modifiedSeconds);
    int year = stamp.year < 1980 ? 0 : stamp.year - 1980;
    PokeWord(dta + kDtaTime, uint16_t(stamp.hour << 11 | stamp.minute << 5 | stamp.second / 2));
    PokeWord(dta + kDtaDate, uint16_t(year << 9 | stamp.month << 5 | stamp.day));
    PokeDword(dta + kDtaSize, entry.size);
    FillBlock(dta + kDtaName, kDtaNameLength, 0);
    for (size_t i = 0; i < entry.name.size(); ++i) PokeByte(dta + uint16_t(kDtaName + i), uint8_t(entry.name[i]));
}

void NextFound(Registers& registers, uint32_t id) {
    auto search = directories.searches.find(id);
    if (search == directories.searches.end() || search->second.next >= search->second.entries.size()) {
        if (search != directories.searches.end()) directories.searches.erase(search);
        return Fail(registers, kNoMoreFiles);
    }
    PutFound(search->second.entries[search->second.next++]);
    registers.ax = 0;
    Succeed(registers);
}

void FindFirst(Registers& registers) {
    SearchSpec spec = ResolveSearch(ReadAsciiz(FarPtr{registers.ds, registers.dx}));
    if (spec.error) return Fail(registers, spec.error);
    Search search;
    if (registers.cx != kAttributeVolume) {
        for (const std::string& hostName : host::ListHostDirectory(spec.hostDirectory)) {
            if (!IsValidShortName(hostName) || !MatchesPattern(PaddedShortName(hostName), spec.pattern)) continue;
            host::FileInfo info = host::StatHostPath(spec.hostDirectory + "/" + hostName);
            FoundEntry entry{Upper(hostName), AttributeOf(info), uint32_t(info.size), info.modifiedSeconds};
            if (info.exists && AttributeMatches(entry.attribute, registers.cx)) search.entries.push_back(entry);
        }
    }
    if (search.entries.empty()) return Fail(registers, kNoMoreFiles);
    if (directories.searches.size() >= kKeptSearches) directories.searches.erase(directories.searches.begin());
    uint32_t id = directories.nextSearchId++;
    directories.searches[id] = std::move(search);
    PokeDword(directories.dta + kDtaSearchId, id);
    NextFound(registers, id);
}

void FindNext(Registers& registers) { NextFound(registers, PeekDword(directories.dta + kDtaSearchId)); }

}  // namespace

void SetDiskTransferAddress(FarPtr address) { directories.dta = address; }

void InstallDirectories() {
    directories = DirectoryState{};
    RegisterFunction(0x0E, SelectDisk);
    RegisterFunction(0x19, CurrentDisk);
    RegisterFunction(0x1A, SetDta);
    RegisterFunction(0x2F, GetDta);
    RegisterFunction(0x3B, ChangeDirectoryFunction);
    RegisterFunction(0x41, Delete);
    RegisterFunction(0x43, Attributes);
    RegisterFunction(0x47, GetCurrentDirectory);
    RegisterFunction(0x4E, FindFirst);
    RegisterFunction(0x4F, FindNext);
}

}  // namespace pc::dos
