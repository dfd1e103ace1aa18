#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The program loader. Conventional memory after loading (segments):
//
//   0000-004F  interrupt vectors, BIOS data area
//   0070       DOS data: list of lists at 0070:0026 (first MCB at 0070:0024)
//   0100       MCB of DOS's own block (owner 8, "SD"), 15 paragraphs
//   0110       MCB of the environment block (owner: the program's PSP)
//   0111       environment: NAME=value strings, a zero, word 1, the program's path
//   E          MCB of the program's own block, named after the program
//   E+1        PSP (10h paragraphs)
//   +10h       notional code (1000h paragraphs)
//   +1010h     notional data (1000h), its start the run-time's DOS transfer area
//   +2010h     stack (400h)
//   +2410h     the run-time heap (1000h paragraphs, 64 KB)
//   ...        one free block up to A000h, for 48h
//
// A door that shrinks its own block to a small resident part with 4Ah leaves
// more than 600 KB free below A000h.
namespace pc::dos {

inline constexpr uint16_t kPspParagraphs = 0x0010;
inline constexpr uint16_t kCodeParagraphs = 0x1000;
inline constexpr uint16_t kDataParagraphs = 0x1000;
inline constexpr uint16_t kStackParagraphs = 0x0400;
inline constexpr uint16_t kHeapParagraphs = 0x1000;
// Environment strings are cut at DOS's limit; entries that do not fit are left out.
inline constexpr size_t kEnvironmentLimit = 0x8000;

// PSP fields.
inline constexpr uint16_t kPspTopOfMemory = 0x02;
inline constexpr uint16_t kPspTerminateVector = 0x0A;
inline constexpr uint16_t kPspBreakVector = 0x0E;
inline constexpr uint16_t kPspCriticalVector = 0x12;
inline constexpr uint16_t kPspParent = 0x16;
inline constexpr uint16_t kPspEnvironment = 0x2C;
inline constexpr uint16_t kPspPreviousPsp = 0x38;
inline constexpr uint16_t kPspDosCall = 0x50;
inline constexpr uint16_t kPspFcb1 = 0x5C;
inline constexpr uint16_t kPspFcb2 = 0x6C;
inline constexpr uint16_t kPspTailLength = 0x80;
inline constexpr uint16_t kPspTail = 0x81;
inline constexpr size_t kTailLimit = 126;

struct ProgramImage {
    uint16_t environment = 0;
    uint16_t psp = 0;
    uint16_t code = 0, data = 0, stack = 0;
    uint16_t heap = 0;  // first paragraph of the run-time heap
    uint16_t heapParagraphs = 0;
};

// An environment block: the NAME=value strings, an empty one, the string count
// (1) and the program's DOS path.
std::vector<uint8_t> EnvironmentBlock(const std::vector<std::string>& entries, const std::string& dosPath);
// A fresh PSP: int 20h, top of memory, the saved vectors 22h-24h, the handle
// table of the standard handles, blank FCBs.
void WritePsp(uint16_t psp, uint16_t parent, uint16_t environment, uint16_t end);

void LoadProgram(const std::string& programPath, const std::vector<std::string>& arguments);
uint16_t CurrentPsp();
void SetCurrentPsp(uint16_t psp);
const ProgramImage& LoadedImage();

}  // namespace pc::dos
