/*
 * Serves function 4B00h by giving the child real DOS memory and a PSP while a host program runner
 * does the actual work. Execute resolves the name, builds the environment block, takes the largest
 * free block for the PSP, collects what the runner needs and then fills that block. The child is
 * the current PSP only while the runner works; afterwards the parent is current again and the
 * blocks owned by the child are freed. The exit code waits in the shared state until function 4Dh
 * reads it.
 */
#include "pc/dos/Exec.h"

#include <array>
#include <cctype>

#include "pc/dos/CommandInterpreter.h"
#include "pc/dos/Dos.h"
#include "pc/dos/Files.h"
#include "pc/dos/HostProgram.h"
#include "pc/dos/Loader.h"
#include "pc/dos/MemoryChain.h"
#include "pc/dos/Names.h"
#include "pc/machine/Memory.h"

namespace pc::dos {
namespace {

constexpr uint8_t kLoadAndExecute = 0x00;
constexpr size_t kProgramNameLimit = 81;
constexpr uint16_t kParagraph = 16;
// A child needs room for its PSP and something to run in.
constexpr uint16_t kSmallestChild = 0x0100;
// What the child leaves in its memory: an 8086 "int 3" in every byte, so a
// parent that reads its swapped-out data from there sees a pattern, not zeros.
constexpr uint8_t kScribble = 0xCC;

// The exec parameter block at ES:BX.
constexpr uint16_t kBlockEnvironment = 0x00;
constexpr uint16_t kBlockTail = 0x02;
constexpr uint16_t kBlockFcb1 = 0x06;
constexpr uint16_t kBlockFcb2 = 0x0A;
constexpr uint16_t kFcbCopied = 0x10;  // bytes of each FCB DOS copies into the PSP
constexpr uint16_t kFcb2Copied = 0x14;
constexpr uint8_t kTailEnd = 0x0D;

struct ExecState {
    uint16_t returnCode = 0;  // AH termination type, AL exit code; cleared once read
    // Still describes the last child after its blocks have been freed.
    ChildMemory lastChild;
    HostProgramRunner runner;
} exec;

// The segment is in the high word: the dword 20001234h gives 2000h:1234h.
FarPtr FarAt(FarPtr address) {
    uint32_t value = PeekDword(address);
    return FarPtr{uint16_t(value >> 16), uint16_t(value)};
}

// The environment strings of a block, or none when no empty string ends them
// inside DOS's limit (error 0Ah).
bool ReadEnvironment(uint16_t segment, std::vector<std::string>& entries) {
    uint16_t offset = 0;
    // The strings "A=1" and "B=2" move offset from 0 to 4 to 8, where a zero byte ends the block.
    // A string that runs into the limit pushes offset past it, and the loop ends in failure with
    // entries partly filled.
    while (offset < kEnvironmentLimit) {
        if (PeekByte(FarPtr{segment, offset}) == 0) return true;
        std::string entry = ReadAsciiz(FarPtr{segment, offset}, kEnvironmentLimit - offset);
        entries.push_back(entry);
        offset = uint16_t(offset + entry.size() + 1);
    }
    return false;
}

// The first byte is the length and the text follows it. Reading stops at that length, at
// kTailLimit or at a carriage return, whichever comes first.
std::string CommandTail(FarPtr tail) {
    uint8_t length = PeekByte(tail);
    std::string text;
    for (uint16_t i = 1; i <= length && i <= kTailLimit; ++i) {
        char c = char(PeekByte(tail + i));
        if (c == char(kTailEnd)) break;
        text += c;
    }
    return text;
}

// Runs of blanks count as one separator and quotes have no special meaning: " /A  b" gives "/A"
// and "b".
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Turns "c:\bin\make.exe" into "MAKE.EXE". The upper case lets ChildProgram compare the result
// with the interpreter's name directly.
std::string FileName(const std::string& dosPath) {
    size_t start = dosPath.find_last_of("\\/:");
    std::string name = dosPath.substr(start == std::string::npos ? 0 : start + 1);
    for (char& c : name) c = char(std::toupper((unsigned char)c));
    return name;
}

std::string CurrentDosDirectory() {
    uint8_t drive = CurrentDrive();
    return std::string(1, char('A' + drive)) + ":\\" + CurrentDirectoryText(drive);
}

// Walks the memory chain from its first block, whose segment is the word just before the list of
// lists. A header takes one paragraph, so a block at 1000h with size 20h is followed by one at
// 1021h. An unknown signature ends the walk, since the size beside it cannot be relied on.
// Neighbouring free blocks are not joined here.
void FreeOwnedBy(uint16_t psp) {
    uint16_t mcb = PeekWord(FarPtr{kListOfListsSegment, uint16_t(kListOfListsOffset - 2)});
    while (true) {
        uint8_t signature = PeekByte(FarPtr{mcb, kMcbSignature});
        if (signature != kMcbMiddle && signature != kMcbLast) return;
        if (PeekWord(FarPtr{mcb, kMcbOwner}) == psp) PokeWord(FarPtr{mcb, kMcbOwner}, kFreeOwner);
        if (signature == kMcbLast) return;
        mcb = uint16_t(mcb + PeekWord(FarPtr{mcb, kMcbSize}) + 1);
    }
}

// The child's PSP: the parent's inheritable handles, the tail and the two FCBs.
void PrepareChildPsp(uint16_t parent, uint16_t child, uint16_t environment, uint16_t paragraphs, FarPtr block) {
    std::array<uint8_t, 0x80> tailBytes;
    std::array<uint8_t, kFcbCopied> fcb1Bytes;
    std::array<uint8_t, kFcb2Copied> fcb2Bytes;
    ReadBlock(FarAt(block + kBlockTail), tailBytes);
    ReadBlock(FarAt(block + kBlockFcb1), fcb1Bytes);
    ReadBlock(FarAt(block + kBlockFcb2), fcb2Bytes);
    // Comes after the three reads, whose sources may lie in this block, and before WritePsp, whose
    // PSP it would overwrite.
    FillBlock(FarPtr{child, 0}, size_t(paragraphs) * kParagraph, kScribble);
    WritePsp(child, parent, environment, uint16_t(child + paragraphs));
    for (uint16_t handle = 0; handle < kDefaultHandleCount; ++handle) {
        // The parent's table is found through the pointer in its PSP, because it need not be at
        // the default place; the child's is.
        uint32_t pointer = PeekDword(FarPtr{parent, kPspHandlePointer});
        uint8_t entry = PeekByte(FarPtr{uint16_t(pointer >> 16), uint16_t(uint16_t(pointer) + handle)});
        // The copied byte names the same system table entry, but its reference count is not
        // raised. Execute closes no child handles afterwards, so the counts still match the
        // parent's handles.
        PokeByte(FarPtr{child, uint16_t(kPspHandleTable + handle)}, entry);
    }
    WriteBlock(FarPtr{child, kPspTailLength}, tailBytes);
    WriteBlock(FarPtr{child, kPspFcb1}, fcb1Bytes);
    WriteBlock(FarPtr{child, kPspFcb2}, fcb2Bytes);
}

HostProgram ChildProgram(const ResolvedName& name, const std::string& dosPath, const std::string& tail,
                         std::vector<std::string> environment) {
    HostProgram program;
    // Only the file name decides this; the directory and the resolved host path play no part.
    if (FileName(dosPath) == kInterpreterName) {
        program = InterpreterProgram(tail, std::move(environment), CurrentDosDirectory());
    } else {
        program.path = name.hostPath;
        program.arguments = Words(tail);
        program.environment = std::move(environment);
    }
    // ChildStreamOf looks handles up in the current PSP, so this must run while the parent is
    // still current.
    for (uint16_t handle = 0; handle < 3; ++handle) program.streams[handle] = ChildStreamOf(handle);
    return program;
}

void Execute(Registers& registers) {
    if (registers.al() != kLoadAndExecute) return Fail(registers, kInvalidFunction);
    std::string dosPath = ReadAsciiz(FarPtr{registers.ds, registers.dx}, kProgramNameLimit);
    ResolvedName name = ResolveName(dosPath, NameUse::Existing);
    if (name.error || name.device != DeviceKind::None) return Fail(registers, name.error ? name.error : uint16_t(kFileNotFound));
    if (!exec.runner) return Fail(registers, kFileNotFound);

    FarPtr block{registers.es, registers.bx};
    uint16_t parent = CurrentPsp();
    uint16_t source = PeekWord(block + kBlockEnvironment);
    // A zero environment segment in the parameter block means the child gets a copy of the
    // parent's environment.
    if (source == 0) source = PeekWord(FarPtr{parent, kPspEnvironment});
    std::vector<std::string> entries;
    if (!ReadEnvironment(source, entries)) return Fail(registers, kBadEnvironment);

    std::vector<uint8_t> environment = EnvironmentBlock(entries, dosPath);
    // Rounds up to whole paragraphs: 33 bytes give (33 + 15) / 16 = 3.
    BlockResult environmentBlock =
        AllocateBlock(uint16_t((environment.size() + kParagraph - 1) / kParagraph), parent);
    if (environmentBlock.error) return Fail(registers, environmentBlock.error);
    WriteBlock(FarPtr{environmentBlock.segment, 0}, environment);
    // Measured after the environment is allocated, because that may have come out of the largest
    // block.
    uint16_t largest = LargestFreeBlock();
    BlockResult own = largest >= kSmallestChild ? AllocateBlock(largest, parent) : BlockResult{kInsufficientMemory};
    if (own.error) {
        // The environment still belongs to the parent here, so FreeOwnedBy would not find it for a
        // child that never ran.
        FreeBlock(environmentBlock.segment);
        return Fail(registers, own.error);
    }
    uint16_t child = own.segment;
    // Both blocks were allocated in the parent's name. Handing them to the child is what lets
    // FreeOwnedBy release them after the run.
    SetBlockOwner(environmentBlock.segment, child);
    SetBlockOwner(child, child);
    SetBlockName(child, FileName(dosPath).substr(0, FileName(dosPath).find('.')));
    // The parameter block may lie in the memory the child is given.
    HostProgram program = ChildProgram(name, dosPath, CommandTail(FarAt(block + kBlockTail)), entries);
    PrepareChildPsp(parent, child, environmentBlock.segment, largest, block);
    exec.lastChild = {environmentBlock.segment, child, largest};
    SetCurrentPsp(child);
    ChildOutcome outcome = exec.runner(program);
    SetCurrentPsp(parent);
    // Done before the outcome is examined, so a program that did not start gives its memory back
    // too.
    FreeOwnedBy(child);
    if (outcome.end == ChildEnd::NotStarted) return Fail(registers, kAccessDenied);
    Termination type = outcome.end == ChildEnd::Interrupted ? Termination::CtrlC : Termination::Normal;
    // A normal exit with code 3 gives 0003h; an interrupted child with code 0 gives 0100h.
    exec.returnCode = uint16_t(uint16_t(type) << 8 | outcome.code);
    Succeed(registers);
}

void ReturnCode(Registers& registers) {
    registers.ax = exec.returnCode;
    // A second call without another exec in between returns 0.
    exec.returnCode = 0;
}

}  // namespace

void SetHostProgramRunner(HostProgramRunner runner) { exec.runner = std::move(runner); }

ChildMemory LastChildMemory() { return exec.lastChild; }

void InstallExec() {
    // The runner is set from outside, so it is carried over the reset; without it Execute would
    // fail with file not found.
    HostProgramRunner runner = std::move(exec.runner);
    exec = ExecState{};
    exec.runner = std::move(runner);
    RegisterFunction(0x4B, Execute);
    RegisterFunction(0x4D, ReturnCode);
}

}  // namespace pc::dos
