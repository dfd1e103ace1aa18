#include "support/runtime/TextFile.h"

#include <algorithm>
#include <cstring>

#include "pc/dos/Dos.h"
#include "support/runtime/DosCalls.h"

namespace support::runtime {
namespace {

constexpr uint8_t kOpenRead = 0x00;
constexpr uint8_t kOpenReadWrite = 0x02;
constexpr uint16_t kStandardOutputHandle = 1;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr int kEndOfFile = -1;

struct TextState {
    TextFile output;
} text;

bool Assigned(const TextFile& file) { return file.mode >= kModeClosed && file.mode <= kModeInOut; }

uint16_t InputError(const TextFile& file) {
    if (!Assigned(file) || file.mode == kModeClosed) return kFileNotOpen;
    return file.mode == kModeInput ? 0 : kFileNotOpenForInput;
}

uint16_t OutputError(const TextFile& file) {
    if (!Assigned(file) || file.mode == kModeClosed) return kFileNotOpen;
    return file.mode == kModeOutput ? 0 : kFileNotOpenForOutput;
}

// A file open for input with its next character already in the buffer: what
// nearly every read and end-of-file test finds, needing neither the mode's
// checks nor a fill.
bool Buffered(const TextFile& file) { return file.mode == kModeInput && file.bufferPosition < file.bufferEnd; }

// The next character without taking it; kEndOfFile at the physical end.
int PeekChar(TextFile& file, uint16_t& error) {
    if (file.bufferPosition >= file.bufferEnd) {
        error = file.inOutOperation ? file.inOutOperation(file) : 0;
        if (error || file.bufferEnd == 0) return kEndOfFile;
    }
    return uint8_t(file.bufferPointer[file.bufferPosition]);
}

void Open(TextFile& file, uint16_t mode, IoCheck check, const std::source_location& where) {
    if (!Assigned(file)) return ReportIo(kFileNotAssigned, check, where);
    if (file.mode != kModeClosed) Close(file, IoCheck::Deferred, where);
    file.mode = mode;
    file.bufferPosition = file.bufferEnd = 0;
    uint16_t error = file.openOperation ? file.openOperation(file) : uint16_t(kFileNotAssigned);
    if (error) file.mode = kModeClosed;
    ReportIo(error, check, where);
}

// Append continues at the first Ctrl-Z among the last 128 bytes, cutting the file there.
uint16_t CutAtCtrlZ(TextFile& file) {
    DosAnswer end = DosSeek(file.handle, 0, kDosSeekEnd);
    if (end.error) return end.error;
    uint32_t start = end.value > kTextBufferSize ? end.value - kTextBufferSize : 0;
    if (DosAnswer seek = DosSeek(file.handle, int32_t(start), kDosSeekStart); seek.error) return seek.error;
    DosAnswer got = DosRead(file.handle, std::span<uint8_t>(file.buffer.data(), end.value - start));
    if (got.error) return got.error;
    auto tail = file.buffer.begin() + got.value;
    auto mark = std::find(file.buffer.begin(), tail, uint8_t(kCtrlZ));
    if (mark == tail) return 0;
    if (DosAnswer seek = DosSeek(file.handle, int32_t(start + (mark - file.buffer.begin())), kDosSeekStart); seek.error)
        return seek.error;
    return DosTruncateHere(file.handle);
}

}  // namespace

void StoreName(TextFile& file, const std::string& name) {
    file.name.fill(0);
    if (name.size() >= kTextNameSize) return;
    std::memcpy(file.name.data(), name.data(), name.size());
}

std::string NameOf(const TextFile& file) { return std::string(file.name.data()); }

void Assign(TextFile& file, const std::string& name) {
    file.handle = kUnopenedHandle;
    file.mode = kModeClosed;
    file.bufferSize = kTextBufferSize;
    file.bufferPosition = file.bufferEnd = 0;
    file.bufferPointer = file.buffer.data();
    file.openOperation = FileOpen;
    file.inOutOperation = file.flushOperation = file.closeOperation = nullptr;
    StoreName(file, name);
}

uint16_t FileOpen(TextFile& file) {
    DosAnswer opened;
    if (file.mode == kModeInput) opened = DosOpen(NameOf(file), kOpenRead);
    if (file.mode == kModeOutput) opened = DosCreate(NameOf(file));
    if (file.mode == kModeInOut) opened = DosOpen(NameOf(file), kOpenReadWrite);
    if (opened.error) return opened.error;
    file.handle = uint16_t(opened.value);
    file.closeOperation = FileClose;
    if (file.mode == kModeInOut) {
        if (uint16_t error = CutAtCtrlZ(file)) {
            DosClose(file.handle);
            return error;
        }
        file.mode = kModeOutput;
    }
    file.inOutOperation = file.mode == kModeInput ? FileFill : FileEmpty;
    file.flushOperation = nullptr;
    // On a device every write statement goes out at once.
    DosAnswer device = DosDeviceInformation(file.handle);
    if (!device.error && (device.value & kCharacterDevice) && file.mode == kModeOutput) file.flushOperation = FileEmpty;
    return 0;
}

uint16_t FileFill(TextFile& file) {
    DosAnswer got = DosRead(file.handle, std::span<uint8_t>(file.bufferPointer, file.bufferSize));
    file.bufferPosition = 0;
    file.bufferEnd = got.error ? 0 : uint16_t(got.value);
    return got.error;
}

// A short write (a full disk) keeps the bytes DOS did not take at the front of
// the buffer, so a later attempt writes each byte once, and reports a write error.
uint16_t FileEmpty(TextFile& file) {
    if (file.bufferPosition == 0) return 0;
    DosAnswer put = DosWrite(file.handle, std::span<const uint8_t>(file.bufferPointer, file.bufferPosition));
    if (put.error) return put.error;
    uint16_t left = uint16_t(file.bufferPosition - put.value);
    std::memmove(file.bufferPointer, file.bufferPointer + put.value, left);
    file.bufferPosition = left;
    return left ? uint16_t(kDiskWriteError) : 0;
}

uint16_t FileClose(TextFile& file) { return DosClose(file.handle); }

void Reset(TextFile& file, IoCheck check, std::source_location where) { Open(file, kModeInput, check, where); }
void Rewrite(TextFile& file, IoCheck check, std::source_location where) { Open(file, kModeOutput, check, where); }
void Append(TextFile& file, IoCheck check, std::source_location where) { Open(file, kModeInOut, check, where); }

std::string ReadLine(TextFile& file, IoCheck check, size_t maxLength, std::source_location where) {
    std::string line;
    if (uint16_t error = InputError(file)) {
        ReportIo(error, check, where);
        return line;
    }
    uint16_t error = 0;
    int c;
    while ((c = PeekChar(file, error)) != kEndOfFile && c != kCtrlZ && c != kCarriageReturn && c != kLineFeed) {
        if (line.size() < maxLength) line.push_back(char(c));
        ++file.bufferPosition;
    }
    if (c == kCarriageReturn) {
        ++file.bufferPosition;
        c = PeekChar(file, error);
    }
    if (c == kLineFeed) ++file.bufferPosition;
    ReportIo(error, check, where);
    return line;
}

char ReadChar(TextFile& file, IoCheck check, std::source_location where) {
    if (Buffered(file)) return char(file.bufferPointer[file.bufferPosition++]);
    if (uint16_t error = InputError(file)) {
        ReportIo(error, check, where);
        return kCtrlZ;
    }
    uint16_t error = 0;
    int c = PeekChar(file, error);
    ReportIo(error, check, where);
    if (c == kEndOfFile) return kCtrlZ;
    ++file.bufferPosition;
    return char(c);
}

bool Eof(TextFile& file, IoCheck check, std::source_location where) {
    if (Buffered(file)) return file.bufferPointer[file.bufferPosition] == kCtrlZ;
    if (uint16_t error = InputError(file)) {
        ReportIo(error, check, where);
        return true;
    }
    uint16_t error = 0;
    int c = PeekChar(file, error);
    ReportIo(error, check, where);
    return c == kEndOfFile || c == kCtrlZ;
}

void Write(TextFile& file, std::string_view text, IoCheck check, std::source_location where) {
    if (uint16_t error = OutputError(file)) return ReportIo(error, check, where);
    for (char c : text) {
        if (file.bufferPosition >= file.bufferSize) {
            if (uint16_t error = file.inOutOperation(file)) return ReportIo(error, check, where);
            if (file.bufferPosition >= file.bufferSize) return ReportIo(kDiskWriteError, check, where);
        }
        file.bufferPointer[file.bufferPosition++] = uint8_t(c);
    }
    if (file.flushOperation) ReportIo(file.flushOperation(file), check, where);
}

void WriteLine(TextFile& file, std::string_view text, IoCheck check, std::source_location where) {
    std::string line(text);
    line += "\r\n";
    Write(file, line, check, where);
}

void Close(TextFile& file, IoCheck check, std::source_location where) {
    if (!Assigned(file) || file.mode == kModeClosed) return ReportIo(kFileNotOpen, check, where);
    uint16_t error = 0;
    if (file.mode == kModeOutput && file.inOutOperation) error = file.inOutOperation(file);
    uint16_t closed = file.closeOperation ? file.closeOperation(file) : 0;
    file.mode = kModeClosed;
    ReportIo(error ? error : closed, check, where);
}

TextFile& Output() { return text.output; }

void ResetTextFiles() {
    TextFile& output = text.output;
    Assign(output, "");
    output.handle = kStandardOutputHandle;
    output.mode = kModeOutput;
    output.inOutOperation = output.flushOperation = FileEmpty;
    output.closeOperation = nullptr;
}

}  // namespace support::runtime
