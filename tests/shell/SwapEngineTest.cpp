#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "pc/Run.h"
#include "pc/config/Settings.h"
#include "pc/dos/Exec.h"
#include "pc/dos/HostProgram.h"
#include "pc/dos/Loader.h"
#include "pc/dos/MemoryChain.h"
#include "pc/drivers/ems/Ems.h"
#include "pc/drivers/xms/Xms.h"
#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "shell/DosCall.h"
#include "shell/EnvTable.h"
#include "shell/SwapControl.h"
#include "shell/SwapDirectory.h"
#include "shell/SwapFixture.h"
#include "support/runtime/Heap.h"

namespace {

using namespace shell;
using namespace swaptest;

TEST_F(SwapTest, EachMediumSwapsTheDoorOutAndBringsItBackWhole) {
    struct Case {
        unsigned emsKb, xmsKb;
        SwapMethod expected;
    } cases[] = {{1024, 1024, SwapMethod::Ems}, {0, 1024, SwapMethod::Xms}, {0, 0, SwapMethod::Disk}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.expected));
        pc::ems::InstallEms(c.emsKb);
        pc::xms::InstallXms(c.xmsKb);
        PutEnv("PROMPT=Type \"EXIT\" to return$_$p$g");
        DoorMemory before = Snapshot();
        uint16_t psp = pc::dos::CurrentPsp();
        const pc::dos::ProgramImage& image = pc::dos::LoadedImage();
        Child([&](const pc::dos::HostProgram& program) {
            EXPECT_EQ(pc::PeekByte({image.heap, 0}), 0xCC) << "the door's heap is the child's now";
            EXPECT_EQ(pc::PeekWord({uint16_t(psp - 1), 3}), 0x58 + (EnvTableBlock()->size() + 15) / 16);
            EXPECT_EQ(pc::PeekWord({psp, pc::dos::kPspEnvironment}), 0) << "the door's environment is freed";
            for (uint16_t handle = 5; handle < 20; ++handle) EXPECT_EQ(pc::PeekByte({psp, uint16_t(0x18 + handle)}), 0xFF);
            EXPECT_EQ(c.emsKb && EmsFreePages() < c.emsKb / 16, c.expected == SwapMethod::Ems);
            EXPECT_EQ(c.xmsKb && XmsFreeKb() < c.xmsKb, c.expected == SwapMethod::Xms);
            EXPECT_EQ(SwapFiles().size(), c.expected == SwapMethod::Disk ? 1u : 0u);
            EXPECT_NE(std::find(program.environment.begin(), program.environment.end(),
                                "PROMPT=Type \"EXIT\" to return$_$p$g"),
                      program.environment.end());
            EXPECT_EQ(program.arguments.back(), "-i") << "the interpreter, interactive";
            pc::dos::ChildMemory child = pc::dos::LastChildMemory();
            std::cout << "resident part " << pc::PeekWord({uint16_t(psp - 1), 3}) * 16 << " bytes, free for the child "
                      << child.paragraphs * 16 << " bytes\n";
            EXPECT_GE(child.paragraphs * 16u, 600u * 1024);
            return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 42};
        });
        EXPECT_EQ(Shell(), 42);
        EXPECT_EQ(runs_, 1);
        runs_ = 0;
        EXPECT_EQ(Difference(Snapshot(), before), "") << "blocks at the same addresses with the same bytes";
        EXPECT_TRUE(SwapFiles().empty());
        EXPECT_EQ(c.emsKb ? EmsFreePages() : 0, c.emsKb / 16) << "EMS handed back";
        EXPECT_EQ(c.xmsKb ? XmsFreeKb() : 0, c.xmsKb) << "XMS handed back";
    }
}

TEST_F(SwapTest, TheChildsEndComesBackAsTheResult) {
    pc::ems::InstallEms(1024);
    struct Case {
        pc::dos::ChildOutcome outcome;
        uint16_t result;
    } cases[] = {
        {{pc::dos::ChildEnd::Exited, 7}, 0x0007},
        {{pc::dos::ChildEnd::Interrupted, 0}, 0x0100},
        {{pc::dos::ChildEnd::NotStarted, 0}, 0x0305},
    };
    for (const Case& c : cases) {
        DoorMemory before = Snapshot();
        Child([&](const pc::dos::HostProgram&) { return c.outcome; });
        EXPECT_EQ(Shell(), c.result);
        EXPECT_EQ(Difference(Snapshot(), before), "");
        EXPECT_EQ(EmsFreePages(), 64);
    }
}

// Door blocks after its own block, with free holes before and between them:
// each comes back at its address with its bytes, the holes as they were. The
// child's own paragraph cuts the hole the environment leaves, so that block is
// grown back over the pieces; the others are split out of the free memory.
TEST_F(SwapTest, BlocksAfterTheOwnBlockComeBackAtTheirAddressesAroundTheHoles) {
    pc::ems::InstallEms(1024);
    uint16_t psp = pc::dos::CurrentPsp();
    uint16_t environment = pc::PeekWord({psp, pc::dos::kPspEnvironment});
    uint16_t firstHole = Allocate(0x20), first = Allocate(0x100), secondHole = Allocate(0x40), second = Allocate(0x180);
    Free(firstHole);
    Free(secondHole);
    for (uint32_t i = 0; i < 0x100 * 16; ++i) pc::memory::SetRawByte((uint32_t(first) << 4) + i, uint8_t(i * 3 + 1));
    for (uint32_t i = 0; i < 0x180 * 16; ++i) pc::memory::SetRawByte((uint32_t(second) << 4) + i, uint8_t(i / 5));
    for (PassEnvironment pass : {PassEnvironment::Yes, PassEnvironment::No}) {
        SCOPED_TRACE(pass == PassEnvironment::Yes ? "environment passed" : "environment kept");
        DoorMemory before = Snapshot();
        std::vector<uint8_t> firstBytes = Bytes(uint16_t(first - 1), 0x101);
        std::vector<uint8_t> secondBytes = Bytes(uint16_t(second - 1), 0x181);
        Child([&](const pc::dos::HostProgram&) {
            std::vector<Block> chain = Chain();
            EXPECT_EQ(std::count_if(chain.begin(), chain.end(), [&](const Block& b) { return b.owner == psp; }),
                      pass == PassEnvironment::Yes ? 1 : 2)
                << "the resident part, and the environment when it is kept";
            pc::Registers take;
            take.ax = 0x4800;
            take.bx = 1;
            pc::Intr(0x21, take);
            if (pass == PassEnvironment::Yes) {
                EXPECT_EQ(take.ax, environment) << "first fit: where the environment was";
            }
            return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 0};
        });
        EXPECT_EQ(ExecProgram("", "", kSwapAnywhere, kAlwaysSwap, pass), 0);
        EXPECT_EQ(runs_, 1);
        runs_ = 0;
        EXPECT_EQ(Difference(Snapshot(), before), "");
        EXPECT_TRUE(Bytes(uint16_t(first - 1), 0x101) == firstBytes) << "the first block and its header";
        EXPECT_TRUE(Bytes(uint16_t(second - 1), 0x181) == secondBytes) << "the second block and its header";
        EXPECT_EQ(EmsFreePages(), 64);
    }
}

// Without an environment block to pass, the door's own stays where it is and
// the child gets a copy of it, not of the program's changed one. This door
// made itself a new environment in a block, with the old one and another of
// its blocks on either side, so the walks over the blocks to swap pass it by.
TEST_F(SwapTest, WithoutAnEnvironmentToPassTheChildGetsTheDoorsOwn) {
    pc::xms::InstallXms(1024);
    machine_.WriteFile("EDIT.COM", "x");
    uint16_t psp = pc::dos::CurrentPsp();
    uint16_t environment = Allocate(4);
    Allocate(0x10);
    const char strings[] = "PATH=C:\\DOOR\0PROMPT=$p$g\0\0\1\0C:\\TEST.EXE";
    for (uint16_t i = 0; i < sizeof strings; ++i) pc::PokeByte({environment, i}, uint8_t(strings[i]));
    pc::PokeWord({psp, pc::dos::kPspEnvironment}, environment);
    DoorMemory before = Snapshot();
    Child([&](const pc::dos::HostProgram& program) {
        EXPECT_EQ(program.environment, (std::vector<std::string>{"PATH=C:\\DOOR", "PROMPT=$p$g"}));
        EXPECT_EQ(pc::PeekWord({psp, pc::dos::kPspEnvironment}), environment);
        std::vector<Block> chain = Chain();
        EXPECT_EQ(std::count_if(chain.begin(), chain.end(), [&](const Block& b) { return b.owner == psp; }), 2)
            << "the resident part and the environment";
        EXPECT_EQ(pc::PeekWord({uint16_t(environment - 1), 1}), psp) << "the environment is still the door's";
        EXPECT_EQ(pc::PeekWord({uint16_t(psp - 1), 3}), 0x58) << "the resident part alone";
        return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 3};
    });
    EXPECT_EQ(ExecProgram("EDIT", "", kSwapAnywhere, kAlwaysSwap, PassEnvironment::No), 3);
    EXPECT_EQ(runs_, 1);
    EXPECT_EQ(Difference(Snapshot(), before), "");
    EXPECT_EQ(XmsFreeKb(), 1024);
}

TEST_F(SwapTest, RedirectionReachesTheChildAndTheHandlesComeBack) {
    pc::xms::InstallXms(1024);
    machine_.WriteFile("IN.TXT", "input");
    DoorMemory before = Snapshot();
    Child([&](const pc::dos::HostProgram& program) {
        EXPECT_EQ(program.streams[0].kind, pc::dos::StreamKind::Descriptor);
        EXPECT_EQ(program.streams[1].kind, pc::dos::StreamKind::Descriptor);
        EXPECT_EQ(program.streams[2].kind, pc::dos::StreamKind::Console);
        EXPECT_EQ(program.arguments, (std::vector<std::string>{"-c", "sort "}));
        EXPECT_EQ(write(program.streams[1].descriptor, "sorted", 6), 6);
        return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 0};
    });
    machine_.WriteFile("OUT.TXT", "old ");
    EXPECT_EQ(ExecProgram("", "/C sort < IN.TXT >> OUT.TXT", kSwapAnywhere, kAlwaysSwap, PassEnvironment::Yes), 0);
    EXPECT_EQ(machine_.ReadFile("OUT.TXT"), "old sorted");
    EXPECT_EQ(Difference(Snapshot(), before), "") << "the handle table as it was";
}

// DOS parses the first two names of the tail into the FCBs the child finds in
// its PSP: drive (0 the current one), name and extension, blank-filled.
TEST_F(SwapTest, TheChildsFcbsHoldTheFirstTwoNamesOfTheTail) {
    pc::ems::InstallEms(1024);
    machine_.WriteFile("EDIT.COM", "x");
    struct Case {
        std::string tail;
        std::string first, second;  // drive byte, then the 11 characters of name and extension
    } cases[] = {
        {"A:LETTER.TXT *.BAK", std::string("\x01LETTER  TXT"), std::string("\0????????BAK", 12)},
        {" report", std::string("\0REPORT     ", 12), std::string("\0           ", 12)},
        {"c:one,two.doc", std::string("\x03ONE        "), std::string("\0TWO     DOC", 12)},
    };
    for (const Case& c : cases) {
        std::string first, second;
        Child([&](const pc::dos::HostProgram&) {
            uint16_t child = pc::dos::LastChildMemory().psp;
            for (uint16_t i = 0; i < 12; ++i) {
                first += char(pc::PeekByte({child, uint16_t(0x5C + i)}));
                second += char(pc::PeekByte({child, uint16_t(0x6C + i)}));
            }
            return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 0};
        });
        EXPECT_EQ(ExecProgram("EDIT", c.tail, kSwapAnywhere, kAlwaysSwap, PassEnvironment::Yes), 0) << c.tail;
        EXPECT_EQ(first, c.first) << c.tail;
        EXPECT_EQ(second, c.second) << c.tail;
    }
}

// A door that enlarged its handle table (DOS 3.30, 67h) gives the child the
// standard handles from it, in the PSP's own table.
TEST_F(SwapTest, AnEnlargedHandleTableIsFoldedIntoThePspForTheChild) {
    uint16_t psp = pc::dos::CurrentPsp();
    pc::FarPtr enlarged{pc::dos::LoadedImage().heap, 0x2000};
    for (uint16_t i = 0; i < 30; ++i) pc::PokeByte(enlarged + i, i < 5 ? pc::PeekByte({psp, uint16_t(0x18 + i)}) : 0xFF);
    pc::PokeByte(enlarged + 4, 0x00);  // PRN's entry made AUX's, to tell the tables apart
    pc::PokeWord({psp, 0x32}, 30);
    pc::PokeDword({psp, 0x34}, uint32_t(enlarged.segment) << 16 | enlarged.offset);
    Child([&](const pc::dos::HostProgram&) {
        EXPECT_EQ(pc::PeekWord({psp, 0x32}), 20);
        EXPECT_EQ(pc::PeekDword({psp, 0x34}), uint32_t(psp) << 16 | 0x18);
        EXPECT_EQ(pc::PeekByte({psp, 0x18 + 4}), 0x00);
        return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 0};
    });
    EXPECT_EQ(Shell(), 0);
    EXPECT_EQ(runs_, 1);
    EXPECT_EQ(pc::PeekWord({psp, 0x32}), 30);
    EXPECT_EQ(pc::PeekDword({psp, 0x34}), uint32_t(enlarged.segment) << 16 | enlarged.offset);
}

TEST_F(SwapTest, ABadRedirectionLeavesTheDoorUntouchedAndReleasesTheMedium) {
    pc::ems::InstallEms(1024);
    machine_.WriteFile("LOCKED.TXT", "x");
    chmod((machine_.Drive() / "LOCKED.TXT").c_str(), 0444);
    DoorMemory before = Snapshot();
    Child([](const pc::dos::HostProgram&) { return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 0}; });
    EXPECT_EQ(ExecProgram("", "/C dir > LOCKED.TXT", kSwapAnywhere, kAlwaysSwap, PassEnvironment::Yes), 0x0605);
    EXPECT_EQ(ExecProgram("", "/C dir < MISSING.TXT", kSwapAnywhere, kAlwaysSwap, PassEnvironment::Yes), 0x0602);
    EXPECT_EQ(runs_, 0);
    EXPECT_EQ(Difference(Snapshot(), before), "");
    EXPECT_EQ(EmsFreePages(), 64);
}

// How many of this process's descriptors are open on the host file.
size_t HostDescriptorsOn(const std::filesystem::path& file) {
    size_t open = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == file) ++open;
    }
    return open;
}

// An append whose seek to the end fails (DOS's seek, 42h, made to fail) gives
// its file back: neither the door's handle table nor the host keeps it open.
TEST_F(SwapTest, AnAppendWhoseSeekFailsClosesItsFile) {
    pc::ems::InstallEms(1024);
    machine_.WriteFile("OUT.TXT", "old ");
    DoorMemory before = Snapshot();
    Child([](const pc::dos::HostProgram&) { return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 0}; });
    constexpr uint16_t kInvalidHandle = 6;
    pc::dos::RegisterFunction(0x42, +[](pc::Registers& registers) { pc::dos::Fail(registers, kInvalidHandle); });
    EXPECT_EQ(ExecProgram("", "/C dir >> OUT.TXT", kSwapAnywhere, kAlwaysSwap, PassEnvironment::Yes),
              0x0600 + kInvalidHandle);
    EXPECT_EQ(runs_, 0);
    EXPECT_EQ(Difference(Snapshot(), before), "");
    EXPECT_EQ(HostDescriptorsOn(std::filesystem::canonical(machine_.Drive() / "OUT.TXT")), 0u)
        << "the appended file is closed again";
    EXPECT_EQ(EmsFreePages(), 64);
    EXPECT_EQ(machine_.ReadFile("OUT.TXT"), "old ");
}

TEST_F(SwapTest, ResultsBeforeAnythingRuns) {
    Directory("BIN");
    machine_.WriteFile("BIN/EDITOR.BAT", "x");
    machine_.WriteFile("RUN.BAT", "x");
    std::string batch;
    Child([&](const pc::dos::HostProgram& program) {
        batch = program.arguments.back();
        return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 0};
    });
    PutEnv("PATH=C:\\BIN");
    EXPECT_EQ(ExecProgram("EDITOR", "a.txt", kSwapAnywhere, kAlwaysSwap, PassEnvironment::Yes), 0);
    EXPECT_EQ(batch, "C:\\BIN\\EDITOR.BAT a.txt") << "a batch file runs through the interpreter with /c";
    struct Case {
        std::string program, parameters;
        uint16_t result;
    } cases[] = {
        {"MISSING", "", 0x0200},  {"NOPE\\X", "", 0x0202}, {"ED*", "", 0x0203},
        {"1:X", "", 0x0204},      {"", "cmd > a > b", 0x0600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExecProgram(c.program, c.parameters, kSwapAnywhere, kAlwaysSwap, PassEnvironment::Yes), c.result)
            << c.program << c.parameters;
    ResetShell();
    PutEnv("COMSPEC=");
    PutEnv("PATH=");
    EXPECT_EQ(ExecProgram("RUN", "", kSwapAnywhere, kAlwaysSwap, PassEnvironment::Yes), 0x0207);
    EXPECT_EQ(ExecProgram("", "", kSwapAnywhere, kAlwaysSwap, PassEnvironment::Yes), 0x0207);
    EXPECT_EQ(runs_, 1);
}

TEST_F(SwapTest, TheSwapDirectoryIsTmpThenTempThenHereThenTheRoot) {
    Directory("A");
    Directory("B");
    Directory("RO", 0555);
    struct Case {
        std::string tmp, temp, directory;
    } cases[] = {
        {"C:\\A", "C:\\B", "C:\\A\\"},  {"C:\\MISSING", "C:\\B", "C:\\B\\"}, {"C:\\RO", "b", "C:\\B\\"},
        {"C:\\RO", "", "C:\\"},         {"", "", "C:\\"},
    };
    for (const Case& c : cases) {
        PutEnv("TMP=" + c.tmp);
        PutEnv("TEMP=" + c.temp);
        EXPECT_EQ(FindSwapDirectory().value_or("none"), c.directory) << c.tmp << " " << c.temp;
    }
    pc::Registers change;
    change.ax = 0x3B00;
    PutText(Scratch(ScratchArea::Name), "C:\\RO");
    change.ds = Scratch(ScratchArea::Name).segment;
    change.dx = Scratch(ScratchArea::Name).offset;
    pc::Intr(0x21, change);
    EXPECT_EQ(FindSwapDirectory().value_or("none"), "C:\\") << "a read-only current directory gives the root";
}

TEST(SwapName, Dos2NamesFollowOneAnother) {
    std::string name = "C:\\BRAVIO.SWP";
    size_t position = name.size() - 1;
    std::vector<std::string> names;
    for (int i = 0; i < 14; ++i) {
        NextSwapName(name, position);
        names.push_back(name.substr(3));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"BRAVIO.SWQ", "BRAVIO.SWR", "BRAVIO.SWS", "BRAVIO.SWT", "BRAVIO.SWU",
                                               "BRAVIO.SWV", "BRAVIO.SWW", "BRAVIO.SWX", "BRAVIO.SWY", "BRAVIO.SWZ",
                                               "BRAVIO.SXZ", "BRAVIO.SYZ", "BRAVIO.SZZ", "BRAVIO.TZZ"}));
}

TEST_F(SwapTest, OnDos2TheSwapFileIsTheNextFreeName) {
    pc::Settings settings = machine_.Settings();
    settings.dos.major = 2;
    settings.dos.minor = 11;
    pc::PowerOff();
    ASSERT_EQ(pc::PowerOn(settings), "");
    pc::dos::LoadProgram("C:\\TEST.EXE", {});
    support::runtime::ResetRunTime();
    ResetShell();
    PutEnv("TMP=C:\\SWAP");
    machine_.WriteFile("SWAP/BRAVIO.SWP", "someone else's");
    Child([&](const pc::dos::HostProgram&) {
        EXPECT_EQ(SwapFiles().size(), 2u);
        EXPECT_TRUE(std::filesystem::exists(machine_.Drive() / "SWAP" / "BRAVIO.SWQ"));
        return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 0};
    });
    EXPECT_EQ(Shell(), 0);
    EXPECT_EQ(runs_, 1);
    EXPECT_EQ(SwapFiles(), std::vector<std::string>{"BRAVIO.SWP"});
}

// A file-size limit stands for a full disk: the swap file cannot be
// preallocated, so it is deleted, and with no other medium nothing runs.
TEST(SwapFullDisk, NoMediumLeavesOneHundredAndOne) {
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        int failures = 0;
        {
            TestMachine machine;
            support::runtime::ResetRunTime();
            ResetShell();
            std::filesystem::create_directories(machine.Drive() / "SWAP");
            PutEnv("TMP=C:\\SWAP");
            bool ran = false;
            pc::dos::SetHostProgramRunner([&](const pc::dos::HostProgram&) {
                ran = true;
                return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 0};
            });
            failures += ExecProgram("", "", kSwapAnywhere, kAlwaysSwap, PassEnvironment::Yes) != 0x0101;
            failures += ran;
            failures += !std::filesystem::is_empty(machine.Drive() / "SWAP");
        }
        _exit(failures);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
