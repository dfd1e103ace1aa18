/*
 * Runs a child program in stages: the name is resolved to a file, redirections are cut out of the
 * parameters, the private environment is placed on the heap when asked for, and Run hands the
 * finished request to RunSwapped. Batch files and an empty program name are passed to the command
 * interpreter. A swap is prepared only when the largest free DOS block is not larger than the room
 * asked for.
 */
#include "shell/ExecProgram.h"

#include <optional>

#include "pc/machine/Memory.h"
#include "shell/DosCall.h"
#include "shell/EnvTable.h"
#include "shell/PathParse.h"
#include "shell/ProgramSearch.h"
#include "shell/Redirection.h"
#include "shell/SwapDirectory.h"
#include "shell/SwapEngine.h"
#include "support/runtime/Heap.h"
#include "support/runtime/Vectors.h"

namespace shell {
namespace {

constexpr size_t kTextLimit = 255;
constexpr uint16_t kDos3 = 300;
constexpr uint16_t kResultSwapPrepare = 0x0100;

uint16_t LargestFreeBlock() {
    pc::Registers registers;
    registers.ax = 0x4800;
    // No block of FFFFh paragraphs can be granted, so 48h fails and leaves the size of the largest
    // free block in BX.
    registers.bx = 0xFFFF;
    return Dos(registers).bx;
}

bool Exists(const std::string& name) {
    pc::Registers registers;
    registers.ax = 0x4300;
    return !DosWithText(registers, name).Carry();
}

std::string SwapFileName(const std::string& directory, uint16_t flags) {
    if (flags & kSwapUniqueName) return directory;
    std::string name = directory + kFirstSwapName;
    size_t position = name.size() - 1;
    while (Exists(name)) NextSwapName(name, position);
    return name;
}

// The environment block on the heap, where the door's data lives.
struct HeapBlock {
    pc::FarPtr at;
    uint16_t length = 0;
    ~HeapBlock() { support::runtime::HeapFree(at); }
};

bool PlaceEnvironment(const std::vector<uint8_t>& bytes, HeapBlock& block) {
    if (support::runtime::HeapLargestFree() < bytes.size()) return false;
    block.at = support::runtime::HeapAllocate(bytes.size());
    if (block.at.IsNull()) return false;
    pc::WriteBlock(block.at, bytes);
    block.length = uint16_t(bytes.size());
    return true;
}

uint16_t Run(SwapRequest& request, uint16_t paragraphsNeeded) {
    SwapControl control;
    control.method = SwapMethod::NotSwapping;
    // With 5000 paragraphs free, a need of 4096 runs without swapping and a need of 5000 swaps;
    // kAlwaysSwap is FFFFh, which no block size exceeds, so it passes this test whatever is free.
    if (paragraphsNeeded >= LargestFreeBlock()) {
        if (DosVersion() >= kDos3) request.flags |= kSwapUniqueName;
        if (request.environment.IsNull()) request.flags |= kSwapKeepEnvironment;
        std::optional<std::string> directory = FindSwapDirectory();
        if (!directory) request.flags &= uint16_t(~kSwapDisk);
        int prepared = PrepareSwap(request.flags, directory ? SwapFileName(*directory, request.flags) : "", control);
        // Maps -1 to 0101h (kExecNoMedium) and -2 to 0102h (kExecCannotSwap).
        if (prepared < 0) return uint16_t(kResultSwapPrepare - prepared);
    }
    // The two calls are a pair around the child, so no return may come between them.
    support::runtime::SwapVectors();
    uint16_t result = RunSwapped(control, request);
    support::runtime::SwapVectors();
    return result;
}

}  // namespace

uint16_t ExecProgram(std::string program, std::string parameters, uint16_t swapMethods, uint16_t paragraphsNeeded,
                     PassEnvironment passEnvironment) {
    LocateCommandInterpreter();
    int kind = FindProgram(program);
    // Turns 0 into 0200h and a negative kind into the codes above it: -7, no interpreter known,
    // gives 0207h, the same as kExecNoInterpreter.
    if (kind <= kNotFound) return uint16_t(kExecNotFound - kind);
    if (kind == kBatchFile || kind == kInterpreterItself) {
        if (ComSpecPath().empty()) return kExecNoInterpreter;
        // ComSpecArgs brings its own trailing blank when it is not empty. The batch file's path
        // has to be used here, before program is overwritten with the interpreter's.
        parameters = kind == kBatchFile ? ComSpecArgs() + "/c " + program + " " + parameters : ComSpecArgs() + parameters;
        parameters.resize(std::min(parameters.size(), kTextLimit));
        program = ComSpecPath();
    }
    SwapRequest request;
    request.flags = swapMethods;
    if (size_t start = parameters.find_first_of("<>"); start != std::string::npos)
        if (!ParseRedirection(parameters, start, request.redirection)) return kExecBadRedirection;
    request.program = program;
    request.parameters = parameters;
    // Lives until ExecProgram returns, so the block the request points to stays allocated while
    // the child runs.
    HeapBlock environment;
    if (passEnvironment == PassEnvironment::Yes && EnvTableExists()) {
        if (!PlaceEnvironment(*EnvTableBlock(), environment)) return kExecNoEnvironmentMemory;
        request.environment = environment.at;
        request.environmentLength = environment.length;
    }
    return Run(request, paragraphsNeeded);
}

void ResetShell() {
    InstallPathParse();
    ResetEnvTable();
    ResetProgramSearch();
}

}  // namespace shell
