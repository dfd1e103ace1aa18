/*
 * Parses a file name from the program's memory into the drive, name and extension fields of an
 * FCB. One cursor runs through the separators, the drive, the name and the extension in turn, and
 * SI moves on by what was consumed. For "C:FOO.TXT" the cursor stands at 2, 5, 6 and finally 9.
 * The option bits in AL decide what happens to fields the text leaves out.
 */
#include "pc/dos/ParseFileName.h"

#include <cctype>
#include <cstring>

#include "pc/dos/Dos.h"
#include "pc/dos/Names.h"
#include "pc/machine/Memory.h"

namespace pc::dos {
namespace {

// AL on entry (the interrupt list's 21h/29h).
constexpr uint8_t kSkipSeparators = 0x01;
// The three keep bits leave the FCB's old value in place when the text lacks that field; without
// them the drive becomes 0 (default) and the others blanks.
constexpr uint8_t kKeepDrive = 0x02;
constexpr uint8_t kKeepName = 0x04;
constexpr uint8_t kKeepExtension = 0x08;
// AL on return.
constexpr uint8_t kNoWildcards = 0x00;
constexpr uint8_t kWildcards = 0x01;
constexpr uint8_t kInvalidDriveLetter = 0xFF;

constexpr uint16_t kFcbDrive = 0x00;
constexpr uint16_t kFcbName = 0x01;
constexpr uint16_t kFcbExtension = 0x09;
constexpr uint16_t kNameLength = 8;
constexpr uint16_t kExtensionLength = 3;
constexpr int kDrives = 26;

// strchr also finds the closing zero of its list, so a zero byte has to be excluded, or the cursor
// could step past the end of the text.
bool Separator(char c) { return std::strchr(":.;,=+ \t", c) != nullptr && c != 0; }
// Control characters, blank and zero all end a field, so the end of the string needs no test of
// its own.
bool Terminator(char c) { return uint8_t(c) <= ' ' || std::strchr(".\"/\\[]:|<>+=;,", c) != nullptr; }

// Copies one field into the FCB, "*" filling the rest with "?".
bool Field(FarPtr source, uint16_t& at, FarPtr into, uint16_t length, bool& wildcards) {
    bool any = false;
    uint16_t filled = 0;
    while (!Terminator(char(PeekByte(source + at)))) {
        char c = char(std::toupper(PeekByte(source + at)));
        ++at;
        any = true;
        if (filled == length) continue;
        if (c == '*') {
            while (filled < length) PokeByte(into + filled++, '?');
            wildcards = true;
            continue;
        }
        wildcards = wildcards || c == '?';
        PokeByte(into + filled++, uint8_t(c));
    }
    // Without any character the FCB is left untouched and false goes back, so the caller can
    // choose between keeping and blanking.
    if (any) FillBlock(into + filled, length - filled, ' ');
    return any;
}

void ParseFileName(Registers& registers) {
    FarPtr source{registers.ds, registers.si};
    FarPtr fcb{registers.es, registers.di};
    uint8_t options = registers.al();
    uint16_t at = 0;
    while (PeekByte(source + at) == ' ' || PeekByte(source + at) == '\t') ++at;
    // At most one separator is skipped, with blanks and tabs allowed on both sides of it.
    if ((options & kSkipSeparators) && Separator(char(PeekByte(source + at)))) ++at;
    while (PeekByte(source + at) == ' ' || PeekByte(source + at) == '\t') ++at;

    uint8_t result = kNoWildcards;
    bool wildcards = false;
    if (!(options & kKeepDrive)) PokeByte(fcb + kFcbDrive, 0);
    if (std::isalpha(PeekByte(source + at)) && PeekByte(source + at + 1) == ':') {
        int drive = std::toupper(PeekByte(source + at)) - 'A';
        if (drive >= kDrives || !DriveMapped(uint8_t(drive))) result = kInvalidDriveLetter;
        // The FCB counts drives from 1, so C: is stored as 3. An unmapped drive is stored too and
        // parsing goes on, which leaves the fields and SI as for a good name.
        PokeByte(fcb + kFcbDrive, uint8_t(drive + 1));
        at = uint16_t(at + 2);
    }
    if (!Field(source, at, fcb + kFcbName, kNameLength, wildcards) && !(options & kKeepName))
        FillBlock(fcb + kFcbName, kNameLength, ' ');
    bool extension = false;
    if (PeekByte(source + at) == '.') {
        ++at;
        extension = Field(source, at, fcb + kFcbExtension, kExtensionLength, wildcards);
    }
    if (!extension && !(options & kKeepExtension)) FillBlock(fcb + kFcbExtension, kExtensionLength, ' ');
    // An invalid drive outranks wildcards, since AL can report one result.
    if (result != kInvalidDriveLetter && wildcards) result = kWildcards;
    registers.SetAl(result);
    registers.si = uint16_t(registers.si + at);
}

}  // namespace

void InstallParseFileName() { RegisterFunction(0x29, ParseFileName); }

}  // namespace pc::dos
