/*
 * Runs host programs as DOS children and checks what they receive, what memory they occupy and how
 * their end or refusal is reported. Children are small shell scripts written to the mapped drive,
 * started through the DOS exec call with a parameter block built in emulated memory. Their output
 * is caught by pointing handle 1 at a DOS file first. The last tests call the prompt and
 * command-line translation directly, with no machine running.
 */
#include "pc/dos/Exec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/DosCalls.h"
#include "fixtures/TestMachine.h"
#include "pc/dos/CommandInterpreter.h"
#include "pc/dos/Dos.h"
#include "pc/dos/HostProgram.h"
#include "pc/dos/Loader.h"
#include "pc/dos/MemoryChain.h"
#include "pc/dos/Names.h"

namespace {

using namespace pc::dos;

constexpr uint16_t kBlock = 0x9200;  // exec parameter block, tail and FCBs in the scratch area

void Script(const TestMachine& machine, const std::string& name, const std::string& body) {
    machine.WriteFile(name, "#!/bin/sh\n" + body);
    // The execute permission is what lets the host start the script.
    chmod((machine.Drive() / name).c_str(), 0755);
}

// 4B00h with the parent's environment and the tail given.
dostest::Result Execute(const std::string& program, const std::string& tail) {
    // A zero environment segment means the child gets a copy of the parent's. The three far
    // pointers keep the offset in the low word, so the tail's is 0x92000020.
    pc::PokeWord({kBlock, 0x00}, 0);
    pc::PokeDword({kBlock, 0x02}, uint32_t(kBlock) << 16 | 0x20);
    pc::PokeDword({kBlock, 0x06}, uint32_t(kBlock) << 16 | 0x100);
    pc::PokeDword({kBlock, 0x0A}, uint32_t(kBlock) << 16 | 0x140);
    // The tail is a length byte, the characters and a carriage return that the length leaves out.
    // More than 222 characters would run into the first FCB at 0x100.
    pc::PokeByte({kBlock, 0x20}, uint8_t(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i) pc::PokeByte({kBlock, uint16_t(0x21 + i)}, uint8_t(tail[i]));
    pc::PokeByte({kBlock, uint16_t(0x21 + tail.size())}, 0x0D);
    dostest::PutString({dostest::kScratch, 0}, program);
    pc::Registers registers;
    registers.ax = 0x4B00;
    registers.ds = dostest::kScratch;
    registers.es = kBlock;
    registers.bx = 0;
    return dostest::Call(registers);
}

// The low byte is the exit code and the high byte the way the child ended. Reading consumes the
// value, so a second call gives 0.
uint16_t ReturnCode() {
    pc::Registers registers;
    registers.ax = 0x4D00;
    return dostest::Call(registers).ax;
}

// Standard output of the child into a DOS file, as a redirecting parent does.
uint16_t OutputTo(const std::string& name) {
    // Handle 1 becomes a second name for the file and stays redirected for the rest of the test.
    // The caller closes the returned handle itself.
    uint16_t file = dostest::Create(name).ax;
    pc::Registers force;
    force.ax = 0x4600;
    force.bx = file;
    force.cx = 1;
    dostest::Call(force);
    return file;
}

class Exec : public testing::Test {
protected:
    // The leading colons reach the free function, which this member would otherwise hide.
    void Script(const std::string& name, const std::string& body) { ::Script(machine_, name, body); }
    TestMachine machine_;
};

TEST(ExecHost, AHostProgramGetsItsTailAsArgumentsItsStreamsAndTheEnvironment) {
    // The variable exists on the host just while the machine is built. Finding it in the child
    // shows that it travelled through the DOS environment.
    setenv("VARNOLL_EXEC_TEST", "from the door", 1);
    TestMachine machine;
    unsetenv("VARNOLL_EXEC_TEST");
    // printf puts a bar after each argument, so the doubled space in the tail must not produce an
    // empty one between "one" and "two".
    Script(machine, "CHILD.COM", "printf '%s|' \"$@\" \"$VARNOLL_EXEC_TEST\"; exit 7\n");
    uint16_t file = OutputTo("OUT.TXT");
    dostest::Result result = Execute("C:\\CHILD.COM", " one  two");
    ASSERT_FALSE(result.carry) << result.ax;
    EXPECT_EQ(ReturnCode(), 7);
    EXPECT_EQ(ReturnCode(), 0) << "4Dh clears the code once read";
    dostest::Close(file);
    EXPECT_EQ(machine.ReadFile("OUT.TXT"), "one|two|from the door|");
}

TEST_F(Exec, TheChildHasTheLargestFreeBlockAndScribblesOverIt) {
    Script("CHILD.COM", "exit 0\n");
    uint16_t largest = LargestFreeBlock();
    ASSERT_FALSE(Execute("CHILD.COM", "").carry);
    ChildMemory child = LastChildMemory();
    // The child has ended by now, so this size is read from the header its freed environment block
    // left in memory.
    uint16_t environment = pc::PeekWord({uint16_t(child.environment - 1), kMcbSize});
    // The environment comes out of the same free block and costs one more paragraph for a header.
    // With 0x8000 free and 0x10 for the environment, the child gets 0x7FEF.
    EXPECT_EQ(child.paragraphs + environment + 1, largest) << "all but the child's environment";
    // The fill is looked for 4096 bytes into the child's block and at its very last byte.
    EXPECT_EQ(pc::PeekByte({uint16_t(child.psp + 0x100), 0}), 0xCC);
    EXPECT_EQ(pc::PeekByte({uint16_t(child.psp + child.paragraphs - 1), 15}), 0xCC);
    EXPECT_EQ(pc::PeekWord({uint16_t(child.psp - 1), kMcbOwner}), kFreeOwner) << "freed when the child ended";
    EXPECT_EQ(LargestFreeBlock(), largest);
    EXPECT_EQ(CurrentPsp(), LoadedImage().psp);
}

TEST_F(Exec, CtrlCIsTerminationTypeOne) {
    // The script interrupts itself, so there is no exit code and the low byte stays 0, while type
    // 1 in the high byte gives 0x0100.
    Script("BREAK.COM", "kill -INT $$\n");
    ASSERT_FALSE(Execute("BREAK.COM", "").carry);
    EXPECT_EQ(ReturnCode(), 0x0100);
}

TEST_F(Exec, RefusedExecsReportDosErrors) {
    machine_.WriteFile("PLAIN.COM", "not a program");
    struct Case {
        std::string program;
        // PLAIN.COM exists but is neither made executable nor given a "#!" line, so the refusal is
        // about access and not about a missing file.
        uint16_t error;
    } cases[] = {{"MISSING.COM", kFileNotFound}, {"C:\\NODIR\\X.COM", kPathNotFound}, {"PLAIN.COM", kAccessDenied}};
    for (const Case& c : cases) {
        dostest::Result result = Execute(c.program, "");
        EXPECT_TRUE(result.carry) << c.program;
        EXPECT_EQ(result.ax, c.error) << c.program;
    }
}

TEST_F(Exec, TheCommandInterpreterStandInRunsTheHostShellWithSlashC) {
    ASSERT_TRUE(SystemDriveMapped());
    uint16_t file = OutputTo("OUT.TXT");
    // The /E switch is skipped and /c is accepted in lower case. Getting 42 shows that a host
    // shell worked out the sum.
    ASSERT_FALSE(Execute(kSystemComSpec, " /E:1024 /c echo $((6 * 7))").carry);
    dostest::Close(file);
    EXPECT_EQ(machine_.ReadFile("OUT.TXT"), "42\n");
    EXPECT_EQ(ReturnCode(), 0);
}

TEST(CommandInterpreter, PromptCodesBecomeText) {
    // A code that is not known vanishes together with its dollar sign, as "$x" and "$(" do, while
    // a lone dollar at the end is kept. Losing "$(" also breaks up the command substitution in the
    // last case.
    struct Case {
        std::string prompt, text;
    } cases[] = {
        {"$p$g", "C:\\DOOR>"},
        {"Type \"EXIT\" to return$_$P$G", "Type \"EXIT\" to return\nC:\\DOOR>"},
        {"$n$q$l$b$$ $x$", "C=<|$ $"},
        {"`$(rm x)`", "`rm x)`"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandPrompt(c.prompt, "C:\\DOOR"), c.text) << c.prompt;
}

TEST(CommandInterpreter, InteractiveOrOneCommandWithThePromptForTheShell) {
    std::vector<std::string> environment{"SHELL=/bin/bash", "PROMPT=$p$g", "PS1=old"};
    HostProgram interactive = InterpreterProgram(" /E:512", environment, "C:\\DOOR");
    EXPECT_EQ(interactive.path, "/bin/bash");
    EXPECT_EQ(interactive.arguments, (std::vector<std::string>{"--norc", "--noprofile", "-i"}));
    auto has = [](const std::vector<std::string>& entries, const std::string& entry) {
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    };
    EXPECT_TRUE(has(interactive.environment, "DOSPROMPT=C:\\DOOR>"));
    // PS1 just names the variable, because bash does not interpret backslashes in an expanded
    // value again. The path's own backslashes would otherwise be taken as prompt escapes.
    EXPECT_TRUE(has(interactive.environment, "PS1=${DOSPROMPT}"));
    EXPECT_FALSE(has(interactive.environment, "PS1=old"));

    HostProgram command = InterpreterProgram("/C type a.txt > b", {}, "C:\\");
    EXPECT_EQ(command.path, "/bin/sh");
    // What follows /C stays one argument, so the shell itself handles the redirection.
    EXPECT_EQ(command.arguments, (std::vector<std::string>{"-c", "type a.txt > b"}));
}

}  // namespace
