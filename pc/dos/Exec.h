#pragma once
#include <cstdint>

// Load and execute (4B00h) a host program as the child, and the child's return
// code (4Dh). The child gets its own environment block and the largest free
// block for its PSP; that memory is scribbled over while it runs, as a real
// child would use it, so a parent that left something there finds it gone.
namespace pc::dos {

// Termination types of 4Dh (AH).
enum class Termination : uint8_t { Normal = 0, CtrlC = 1, CriticalError = 2, Resident = 3 };

// What the last exec gave its child, for measuring what a parent leaves free.
struct ChildMemory {
    uint16_t environment = 0;        // the child's environment segment
    uint16_t psp = 0;                // its PSP: the start of the largest free block
    uint16_t paragraphs = 0;         // the size of that block
};
ChildMemory LastChildMemory();

void InstallExec();

}  // namespace pc::dos
