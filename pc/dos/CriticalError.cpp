#include "pc/dos/CriticalError.h"

#include "pc/machine/Machine.h"

namespace pc::dos {
namespace {

// AH on entry: bit 7 clear, a disk error; bits 4-3 the allowed answers
// (retry, ignore, fail all allowed: 38h); bits 2-1 the area (the directory: 02h).
constexpr uint8_t kDiskDirectoryAnyAnswer = 0x3A;

}  // namespace

CriticalAnswer RaiseCriticalError(uint8_t drive, uint16_t error) {
    Registers registers;
    registers.ax = uint16_t(kDiskDirectoryAnyAnswer << 8 | drive);
    registers.di = error;
    Intr(kCriticalErrorVector, registers);
    // AX as it went in: no handler answered (a vector at nothing returns at once).
    if (registers.ax == uint16_t(kDiskDirectoryAnyAnswer << 8 | drive)) return CriticalAnswer::Fail;
    uint8_t answer = registers.al();
    return answer <= uint8_t(CriticalAnswer::Fail) ? CriticalAnswer(answer) : CriticalAnswer::Fail;
}

}  // namespace pc::dos
