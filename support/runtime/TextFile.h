#pragma once
#include <array>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "support/runtime/InOut.h"

// Text files: a record with a 128-byte buffer and four replaceable operations,
// so another kind of text device (a shared-access file) can serve the same reads
// and writes. The run-time's own operations open without sharing bits: reading
// with read access, create truncating, append with read/write access.
namespace support::runtime {

inline constexpr uint16_t kModeClosed = 0xD7B0;
inline constexpr uint16_t kModeInput = 0xD7B1;
inline constexpr uint16_t kModeOutput = 0xD7B2;
inline constexpr uint16_t kModeInOut = 0xD7B3;  // asked of the open step for an append
inline constexpr uint16_t kUnopenedHandle = 0xFFFF;
inline constexpr uint16_t kTextBufferSize = 128;
inline constexpr size_t kTextNameSize = 80;
inline constexpr size_t kTextUserDataSize = 16;
inline constexpr size_t kMaxLineLength = 255;
inline constexpr char kCtrlZ = 0x1A;

struct TextFile;
// Each returns 0 or an error code, which becomes the I/O result.
using TextOperation = uint16_t (*)(TextFile& file);

struct TextFile {
    uint16_t handle = kUnopenedHandle;
    uint16_t mode = 0;               // one of the kMode values once assigned
    uint16_t bufferSize = 0;
    uint16_t privateWord = 0;
    uint16_t bufferPosition = 0;     // next character to take, or characters waiting to be written
    uint16_t bufferEnd = 0;          // valid characters in the buffer while reading
    uint8_t* bufferPointer = nullptr;  // the record's own buffer
    TextOperation openOperation = nullptr;
    TextOperation inOutOperation = nullptr;  // fill while reading, empty while writing
    TextOperation flushOperation = nullptr;  // run after every write statement; none for disk files
    TextOperation closeOperation = nullptr;
    std::array<uint8_t, kTextUserDataSize> userData{};
    std::array<char, kTextNameSize> name{};  // zero-terminated
    std::array<uint8_t, kTextBufferSize> buffer{};

    TextFile() = default;
    TextFile(const TextFile&) = delete;  // the buffer pointer points into the record itself
    TextFile& operator=(const TextFile&) = delete;
};

// Names longer than 79 characters are not kept: no DOS path is that long, and a
// cut one could name another file. The open then fails with "path not found".
void StoreName(TextFile& file, const std::string& name);
std::string NameOf(const TextFile& file);

void Assign(TextFile& file, const std::string& name);
void Reset(TextFile& file, IoCheck check = IoCheck::Raise, std::source_location where = std::source_location::current());
void Rewrite(TextFile& file, IoCheck check = IoCheck::Raise, std::source_location where = std::source_location::current());
void Append(TextFile& file, IoCheck check = IoCheck::Raise, std::source_location where = std::source_location::current());
// Reads up to the line end (CR LF, or a lone CR or LF); characters past maxLength
// are skipped. A Ctrl-Z ends the line and stays as the end of the file.
std::string ReadLine(TextFile& file, IoCheck check = IoCheck::Raise, size_t maxLength = kMaxLineLength,
                     std::source_location where = std::source_location::current());
// The next character; Ctrl-Z at the end of the file.
char ReadChar(TextFile& file, IoCheck check = IoCheck::Raise, std::source_location where = std::source_location::current());
bool Eof(TextFile& file, IoCheck check = IoCheck::Raise, std::source_location where = std::source_location::current());
void Write(TextFile& file, std::string_view text, IoCheck check = IoCheck::Raise,
           std::source_location where = std::source_location::current());
void WriteLine(TextFile& file, std::string_view text = "", IoCheck check = IoCheck::Raise,
               std::source_location where = std::source_location::current());
void Close(TextFile& file, IoCheck check = IoCheck::Raise, std::source_location where = std::source_location::current());

// Standard output: DOS handle 1.
TextFile& Output();

// The run-time's own steps, for devices that reuse some of them.
uint16_t FileOpen(TextFile& file);
uint16_t FileFill(TextFile& file);
uint16_t FileEmpty(TextFile& file);
uint16_t FileClose(TextFile& file);

void ResetTextFiles();

}  // namespace support::runtime
