#include "door/core/HostFiles.h"

#include <algorithm>
#include <string>
#include <vector>

#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "pc/machine/Machine.h"
#include "support/console/Console.h"
#include "support/format/Format.h"
#include "support/runtime/DosCalls.h"
#include "support/runtime/InOut.h"
#include "support/runtime/RecordFile.h"
#include "support/runtime/StandardError.h"
#include "support/share/ShareTextFile.h"

namespace door {
namespace {

namespace runtime = support::runtime;
using support::share::OthersMayRead;
using support::share::OthersMayWrite;

constexpr uint8_t kGetTime = 0x2C;
constexpr uint8_t kDosVector = 0x21;

// Reading needs no write access, so a node file the board left read-only is read.
enum class Access { Read, ReadWrite };
constexpr uint8_t kAccessBits = 0x07;
constexpr uint16_t kAttributeDirectory = 0x10;

bool OpenHostFile(runtime::RecordFile& file, std::string_view path, size_t recordSize, Access access,
                  OthersMayRead read, OthersMayWrite write) {
    support::share::SetShareMode(read, write);
    if (access == Access::Read) runtime::SetFileOpenMode(runtime::FileOpenMode() & ~kAccessBits);
    runtime::Assign(file, std::string(path));
    for (int attempt = 0; attempt < kHostOpenAttempts; ++attempt) {
        runtime::Reset(file, uint16_t(recordSize), runtime::IoCheck::Deferred);
        if (runtime::IoResult() == 0) return true;
    }
    return false;
}

bool IsDirectory(const std::string& path) {
    runtime::DosAnswer answer = runtime::DosGetAttributes(path);
    return answer.error == 0 && (answer.value & kAttributeDirectory) != 0;
}

void ReadNodeFile(const std::string& path, std::span<uint8_t> into, bool& read) {
    if (IsDirectory(path)) {
        TellSysopAboutNodeFiles(path + " is a directory, not a node file: the door runs locally.");
        return;
    }
    if (!support::runtime::FileExists(path)) return;
    read = ReadHostRecord(path, 0, into);
    if (!read)
        TellSysopAboutNodeFiles(path + " cannot be read (unreadable, or shorter than its " + std::to_string(into.size()) +
                                " bytes): the door runs locally.");
}

// A record read whole may still hold garbage where the kit takes its decisions.
void CheckDoorInfo(const std::string& path) {
    CallerRecord& caller = Caller();
    if (!caller.DoorFileRead) return;
    std::string fault = DoorInfoFault(caller.DoorInfo);
    if (fault.empty()) return;
    caller.DoorFileRead = false;
    caller.DoorInfo = DoorInfo{};
    TellSysopAboutNodeFiles(path + " holds garbage (" + fault + "): the door runs locally.");
}

void TakeStartTime() {
    pc::Registers registers;
    registers.SetAh(kGetTime);
    pc::Intr(kDosVector, registers);
    Caller().StartHour = registers.ch();
    Caller().StartMinute = registers.cl();
}

std::string NodeFileName(std::string_view stem) {
    return Caller().HomeDir.Str() + std::string(stem) + support::FormatNumber(Options().Node, 0).Str();
}

}  // namespace

// The sysop must learn why a node file was passed over: a headless door that
// quietly runs locally serves no caller.
void TellSysopAboutNodeFiles(const std::string& line) {
    support::console::Write(line + "\r\n");
    runtime::WriteLineToStandardErrorApart("varnoll: " + line);
}

bool ReadHostRecord(std::string_view path, size_t index, std::span<uint8_t> into) {
    runtime::RecordFile file;
    if (!OpenHostFile(file, path, into.size(), Access::Read, OthersMayRead::Yes, OthersMayWrite::No)) return false;
    std::vector<uint8_t> record(into.size());
    runtime::Seek(file, uint32_t(index), runtime::IoCheck::Deferred);
    bool whole = runtime::IoResult() == 0;
    if (whole) {
        runtime::Read(file, record, runtime::IoCheck::Deferred);
        whole = runtime::IoResult() == 0;
    }
    // The record is in hand; a close that fails afterwards costs nothing of it.
    runtime::Close(file, runtime::IoCheck::Deferred);
    runtime::IoResult();
    if (whole) std::copy(record.begin(), record.end(), into.begin());
    return whole;
}

bool WriteHostRecord(std::string_view path, std::span<const uint8_t> record) {
    runtime::RecordFile file;
    if (!OpenHostFile(file, path, record.size(), Access::ReadWrite, OthersMayRead::No, OthersMayWrite::No)) {
        TellSysopAboutNodeFiles(std::string(path) + " cannot be written back: the board keeps what it had.");
        return false;
    }
    // A full disk must not turn the door's end into a run-time error: the
    // sysop is told, and the door ends with its own level.
    runtime::Write(file, record, runtime::IoCheck::Deferred);
    uint16_t error = runtime::IoResult();
    runtime::Close(file, runtime::IoCheck::Deferred);
    if (error == 0) error = runtime::IoResult();
    if (error == 0) return true;
    TellSysopAboutNodeFiles(std::string(path) + " could not be written back whole (error " + std::to_string(error) + ").");
    return false;
}

std::string DoorFileName() { return NodeFileName("PCEDOOR.DA"); }
std::string BoardFileName() { return NodeFileName("EXPRESS.CF"); }

void ReadHostFiles() {
    CallerRecord& caller = Caller();
    ReadNodeFile(DoorFileName(), caller.DoorInfo.Bytes(), caller.DoorFileRead);
    CheckDoorInfo(DoorFileName());
    if (caller.DoorFileRead) {
        DoorInfo& info = caller.DoorInfo;
        Options().Ansi = info.Get(doorinfo::kAnsiGraphics) != 0;
        Options().Local = info.Get(doorinfo::kLocalLogin) != 0;
        caller.MinutesLeftAtStart = info.Get(doorinfo::kMinutesLeft);
        Options().EnforceTimeLimit = true;
        TakeStartTime();
    }
    ReadNodeFile(BoardFileName(), caller.BoardConfig.Bytes(), caller.BoardFileRead);
}

void ReadConference(uint8_t n) {
    if (n > kLastConference) return;
    // Conferences 0 and 1 both live in the first record.
    size_t index = n >= 2 ? size_t(n - 1) : 0;
    ConferenceRecord record;
    std::string path = Caller().HomeDir.Str() + "CONFER.CFG";
    if (!ReadHostRecord(path, index, record)) return;
    Caller().ConferenceName = record.Get(conference::kName);
}

}  // namespace door
