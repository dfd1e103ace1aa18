/*
 * Builds a program's image in DOS memory and keeps track of which process is current. LoadProgram
 * takes two blocks from the memory chain, one for the environment and one for the PSP with the
 * code, data, stack and heap, so InstallMemoryChain has to run first. It then fills the PSP and
 * records the segments in the shared loader state, which CurrentPsp, LoadedImage and functions 51h
 * and 62h read back.
 */
#include "pc/dos/Loader.h"

#include <cctype>

#include "pc/dos/Directories.h"
#include "pc/dos/Dos.h"
#include "pc/dos/Files.h"
#include "pc/dos/MemoryChain.h"
#include "pc/dos/Names.h"
#include "pc/dos/HostFileSystem.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"

namespace pc::dos {
namespace {

constexpr uint16_t kParagraph = 16;
constexpr size_t kFcbNameLength = 11;
constexpr uint16_t kEnvironmentStringCount = 1;

// The current PSP is kept apart from the image: SetCurrentPsp moves psp alone, while image goes on
// describing what LoadProgram last laid out.
struct LoaderState {
    uint16_t psp = 0;
    ProgramImage image;
} loader;

void GetPsp(Registers& registers) { registers.bx = loader.psp; }

// The command interpreter stand-in on the system drive, unless the host names one.
std::vector<std::string> ProgramEnvironment() {
    std::vector<std::string> entries = host::HostEnvironment();
    bool named = false;
    // rfind with position 0 matches only at the start of the entry. COMSPEC is added last, so it
    // is the first to be left out when the block is full.
    for (const std::string& entry : entries) named = named || entry.rfind("COMSPEC=", 0) == 0;
    if (!named && SystemDriveMapped()) entries.push_back("COMSPEC=" + std::string(kSystemComSpec));
    return entries;
}

std::string ProgramName(const std::string& dosPath) {
    size_t start = dosPath.find_last_of("\\/:");
    std::string name = dosPath.substr(start == std::string::npos ? 0 : start + 1);
    name = name.substr(0, name.find('.'));
    for (char& c : name) c = char(std::toupper((unsigned char)c));
    return name.substr(0, 8);
}

// Each argument gets a leading space, and the length byte leaves out the closing carriage return.
// "/N" and "2" give a length of 5 and the return at 86h; a full tail of 126 puts it at FFh, the
// last byte of the PSP.
void WriteCommandTail(uint16_t psp, const std::vector<std::string>& arguments) {
    std::string tail;
    for (const std::string& argument : arguments) tail += " " + argument;
    if (tail.size() > kTailLimit) tail.resize(kTailLimit);
    PokeByte(FarPtr{psp, kPspTailLength}, uint8_t(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i) PokeByte(FarPtr{psp, uint16_t(kPspTail + i)}, uint8_t(tail[i]));
    PokeByte(FarPtr{psp, uint16_t(kPspTail + tail.size())}, 0x0D);
}

}  // namespace

std::vector<uint8_t> EnvironmentBlock(const std::vector<std::string>& entries, const std::string& dosPath) {
    std::vector<uint8_t> block;
    // Reserves the closing zero, the count word and the path with its own zero. An entry that does
    // not fit is skipped, but a later, shorter one may still go in.
    size_t room = kEnvironmentLimit - 1 - 2 - dosPath.size() - 1;
    for (const std::string& entry : entries) {
        if (entry.find('=') == std::string::npos || block.size() + entry.size() + 1 > room) continue;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(0);
    }
    // With no strings at all the block still begins with two zeros, so the count word is found the
    // same way.
    if (block.empty()) block.push_back(0);
    block.push_back(0);
    block.push_back(uint8_t(kEnvironmentStringCount));
    block.push_back(uint8_t(kEnvironmentStringCount >> 8));
    block.insert(block.end(), dosPath.begin(), dosPath.end());
    block.push_back(0);
    return block;
}

void WritePsp(uint16_t psp, uint16_t parent, uint16_t environment, uint16_t end) {
    // Clearing comes first because it wipes all 256 bytes; the handle table and command tail must
    // be written afterwards.
    FillBlock(FarPtr{psp, 0}, kPspParagraphs * kParagraph, 0);
    PokeWord(FarPtr{psp, 0x00}, 0x20CD);  // int 20h
    PokeWord(FarPtr{psp, kPspTopOfMemory}, end);
    const std::pair<uint16_t, uint8_t> vectors[] = {
        {kPspTerminateVector, 0x22}, {kPspBreakVector, 0x23}, {kPspCriticalVector, 0x24}};
    // The vectors are saved as they stand at this call, offset in the low word and segment in the
    // high one.
    for (auto [field, vector] : vectors) {
        FarPtr saved = GetIntVec(vector);
        PokeDword(FarPtr{psp, field}, uint32_t(saved.segment) << 16 | saved.offset);
    }
    PokeWord(FarPtr{psp, kPspParent}, parent);
    PokeWord(FarPtr{psp, kPspEnvironment}, environment);
    PokeDword(FarPtr{psp, kPspPreviousPsp}, 0xFFFFFFFF);
    PokeByte(FarPtr{psp, kPspDosCall}, 0xCD);  // int 21h; retf
    PokeByte(FarPtr{psp, kPspDosCall + 1}, 0x21);
    PokeByte(FarPtr{psp, kPspDosCall + 2}, 0xCB);
    for (uint16_t fcb : {kPspFcb1, kPspFcb2}) FillBlock(FarPtr{psp, uint16_t(fcb + 1)}, kFcbNameLength, ' ');
    InitialiseHandleTable(psp);
}

void LoadProgram(const std::string& programPath, const std::vector<std::string>& arguments) {
    bool dosForm = programPath.size() >= 2 && programPath[1] == ':';
    std::string dosPath = dosForm ? programPath : DosPathOfHost(programPath);
    std::vector<uint8_t> environment = EnvironmentBlock(ProgramEnvironment(), dosPath);
    // Rounds up to whole paragraphs: 16 bytes take 1, 17 take 2.
    uint16_t environmentParagraphs = uint16_t((environment.size() + kParagraph - 1) / kParagraph);
    // The PSP's segment is not known yet, so DOS owns the block for now; owner 0 would mark it
    // free and the next allocation could take it.
    BlockResult environmentBlock = AllocateBlock(environmentParagraphs, kDosOwner);
    WriteBlock(FarPtr{environmentBlock.segment, 0}, environment);

    uint16_t ownParagraphs = kPspParagraphs + kCodeParagraphs + kDataParagraphs + kStackParagraphs + kHeapParagraphs;
    BlockResult own = AllocateBlock(ownParagraphs, kDosOwner);
    uint16_t psp = own.segment;
    SetBlockOwner(environmentBlock.segment, psp);
    SetBlockOwner(psp, psp);
    SetBlockName(psp, ProgramName(dosPath));

    loader.psp = psp;
    ProgramImage& image = loader.image;
    image.environment = environmentBlock.segment;
    image.psp = psp;
    image.code = uint16_t(psp + kPspParagraphs);
    image.data = uint16_t(image.code + kCodeParagraphs);
    image.stack = uint16_t(image.data + kDataParagraphs);
    image.heap = uint16_t(image.stack + kStackParagraphs);
    image.heapParagraphs = kHeapParagraphs;
    // The first program is its own parent, as the command interpreter is.
    WritePsp(psp, psp, environmentBlock.segment, uint16_t(psp + ownParagraphs));
    WriteCommandTail(psp, arguments);
    // The transfer area starts on the tail's length byte, so data arriving there overwrites the
    // command tail.
    SetDiskTransferAddress(FarPtr{psp, kPspTailLength});
    RegisterFunction(0x51, GetPsp);
    RegisterFunction(0x62, GetPsp);
}

uint16_t CurrentPsp() { return loader.psp; }
// Also decides who owns the blocks that function 48h hands out from now on.
void SetCurrentPsp(uint16_t psp) { loader.psp = psp; }
const ProgramImage& LoadedImage() { return loader.image; }

}  // namespace pc::dos
