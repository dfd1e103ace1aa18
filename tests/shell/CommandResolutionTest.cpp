#include <gtest/gtest.h>

#include "shell/EnvTable.h"
#include "shell/PathParse.h"
#include "shell/ProgramSearch.h"
#include "shell/Redirection.h"
#include "shell/ShellFixture.h"

#include "pc/Run.h"
#include "pc/config/Settings.h"
#include "pc/dos/Loader.h"
#include "pc/machine/Machine.h"

namespace {

using namespace shell;

TEST_F(ShellTest, EnvTableCopiesTheDosEnvironmentAndSetsReplacesAndDeletes) {
    std::string path = GetEnv("path");
    EXPECT_EQ(path, GetEnv("PATH")) << "names without regard to case, before the table exists";
    EXPECT_FALSE(EnvTableExists());
    EXPECT_FALSE(EnvTableBlock());
    PutEnv("prompt=$p$g");
    EXPECT_TRUE(EnvTableExists());
    EXPECT_EQ(GetEnv("PROMPT"), "$p$g");
    EXPECT_EQ(GetEnv("PATH"), path) << "copied from the DOS environment";
    PutEnv("PROMPT=Type \"EXIT\"$_$p$g");
    EXPECT_EQ(GetEnv("Prompt"), "Type \"EXIT\"$_$p$g");
    PutEnv("NOEQUALS");
    PutEnv("EMPTY=");
    EXPECT_EQ(GetEnv("NOEQUALS"), "");
    std::vector<uint8_t> block = *EnvTableBlock();
    std::string text(block.begin(), block.end());
    EXPECT_NE(text.find(std::string("\0PROMPT=Type \"EXIT\"$_$p$g\0", 26)), std::string::npos);
    EXPECT_EQ(text.find("EMPTY"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), std::string("\0\0", 2));
    PutEnv("PROMPT=");
    EXPECT_EQ(GetEnv("PROMPT"), "");
    block = *EnvTableBlock();
    EXPECT_EQ(std::string(block.begin(), block.end()).find(std::string("\0PROMPT=", 8)), std::string::npos);
}

TEST_F(ShellTest, ParsePathTakesPathsApart) {
    Directory("DOOR");
    Directory("RO", 0555);
    machine_.WriteFile("DOOR/EDIT.COM", "x");
    std::string deep = "C:\\" + std::string(65, 'D') + "\\X";
    struct Case {
        std::string path;
        MustBeFile mustBeFile;
        int flags;
        std::string full;
    } cases[] = {
        {"DOOR\\EDIT.COM", MustBeFile::Yes, 0x2000 | 0x20 | 0x08 | 0x04 | 0x02, "C:\\DOOR\\EDIT.COM"},
        {"  c:/door/edit.com", MustBeFile::Yes, 0x2000 | 0x20 | 0x10 | 0x08 | 0x04 | 0x02, "C:\\DOOR\\edit.com"},
        {"c:door", MustBeFile::No, 0x1000 | 0x10 | 0x08, "C:\\DOOR\\"},
        {"DOOR", MustBeFile::Yes, 0x04, "C:\\DOOR"},
        {"DOOR\\EDIT", MustBeFile::Yes, 0x08 | 0x04, "C:\\DOOR\\EDIT"},
        {"*.BAT", MustBeFile::Yes, 0x07, "C:\\*.BAT"},
        {"DOOR\\LONGNAMEXX.TEXT", MustBeFile::Yes, 0x08 | 0x04 | 0x02, "C:\\DOOR\\LONGNAME.TEX"},
        {".", MustBeFile::No, 0x1000 | 0x08, "C:\\"},
        {"DOOR\\..", MustBeFile::No, 0x1000 | 0x08, "C:\\"},
        {"DOOR\\.", MustBeFile::No, 0x1000 | 0x08, "C:\\DOOR\\"},
        {"RO\\", MustBeFile::No, 0x1000 | 0x0100 | 0x08, "C:\\RO\\"},
        {"\\", MustBeFile::No, 0x1000 | 0x08, "C:\\"},
        {"1:X", MustBeFile::Yes, kPathBadDrive, ""},
        {"NOPE\\X.COM", MustBeFile::Yes, kPathNoSuchDirectory, ""},
        {"DOOR\\..x", MustBeFile::Yes, kPathBadDots, ""},
        {deep, MustBeFile::Yes, kPathDirectoryTooLong, ""},
    };
    for (const Case& c : cases) {
        ParsedPath parsed;
        EXPECT_EQ(ParsePath(c.path, c.mustBeFile, parsed), c.flags) << c.path;
        EXPECT_EQ(parsed.full, c.full) << c.path;
    }
    ParsedPath parsed;
    ParsePath("DOOR\\EDIT.COM", MustBeFile::Yes, parsed);
    EXPECT_EQ(parsed.drive, "C:");
    EXPECT_EQ(parsed.directory, "\\DOOR\\");
    EXPECT_EQ(parsed.name, "EDIT");
    EXPECT_EQ(parsed.extension, ".COM");
}

TEST_F(ShellTest, FindProgramTriesExtensionsHereThenAlongThePath) {
    Directory("BIN");
    Directory("TOOLS");
    Directory("DOOR");
    machine_.WriteFile("BIN/EDITOR.BAT", "x");
    machine_.WriteFile("TOOLS/EDITOR.EXE", "x");
    machine_.WriteFile("TOOLS/ONLY.COM", "x");
    machine_.WriteFile("TOOLS/EDITOR.COM/KEEP", "a directory named like a program");
    machine_.WriteFile("LIST.TXT", "x");
    PutEnv("PATH=;C:\\NOPE;C:/BIN/;C:\\TOOLS");
    PutEnv("COMSPEC=C:\\TOOLS\\ONLY.COM");
    LocateCommandInterpreter();
    struct Case {
        std::string name;
        int kind;
        std::string found;
    } cases[] = {
        {"EDITOR", kBatchFile, "C:\\BIN\\EDITOR.BAT"},
        {"ONLY", kLoadDirectly, "C:\\TOOLS\\ONLY.COM"},
        {"TOOLS\\EDITOR", kLoadDirectly, "C:\\TOOLS\\EDITOR.EXE"},
        {"DOOR\\ONLY", kNotFound, "DOOR\\ONLY"},
        {"LIST.TXT", kLoadDirectly, "C:\\LIST.TXT"},
        {"edit*", kNoUsableName, "edit*"},
        {"C:\\", kNoUsableName, "C:\\"},
        {"", kInterpreterItself, ""},
        {"MISSING", kNotFound, "MISSING"},
    };
    for (Case c : cases) {
        std::string name = c.name;
        EXPECT_EQ(FindProgram(name), c.kind) << c.name;
        EXPECT_EQ(name, c.found) << c.name;
    }
    machine_.WriteFile("EDITOR.COM", "x");
    std::string name = "EDITOR";
    EXPECT_EQ(FindProgram(name), kLoadDirectly) << "the current directory comes first";
    EXPECT_EQ(name, "C:\\EDITOR.COM");
}

TEST_F(ShellTest, TheCommandInterpreterComesFromComspecElseCommandComHereOrOnThePath) {
    Directory("DOS");
    machine_.WriteFile("DOS/COMMAND.COM", "x");
    struct Case {
        std::string comspec, path, comSpecPath, comSpecArgs;
    } cases[] = {
        {"C:\\DOS\\COMMAND.COM /E:1024", "", "C:\\DOS\\COMMAND.COM", "/E:1024 "},
        {"  C:\\DOS\\COMMAND.COM", "", "C:\\DOS\\COMMAND.COM", ""},
        {"C:\\DOS\\GONE.COM", "C:\\DOS", "C:\\DOS\\COMMAND.COM", ""},
        {"C:\\GONE\\COMMAND.COM", "C:\\DOS", "C:\\GONE\\COMMAND.COM", ""},
        {"", "C:\\DOS", "C:\\DOS\\COMMAND.COM", ""},
        {"", "", "", ""},
        {"1:\\X.COM", "", "1:\\X.COM", ""},
    };
    for (const Case& c : cases) {
        ResetShell();
        PutEnv("COMSPEC=" + c.comspec);
        PutEnv("PATH=" + c.path);
        LocateCommandInterpreter();
        EXPECT_EQ(ComSpecPath(), c.comSpecPath) << c.comspec << " " << c.path;
        EXPECT_EQ(ComSpecArgs(), c.comSpecArgs) << c.comspec;
    }
}

// A drive whose host directory went away is not ready: DOS raises a critical
// error, which the parse's own handler records and ignores.
TEST_F(ShellTest, ACriticalErrorDuringTheParseIsMinusSix) {
    Directory("GONE");
    pc::Settings settings = machine_.Settings();
    settings.dos.drives['D'] = (machine_.Drive() / "GONE").string();
    pc::PowerOff();
    ASSERT_EQ(pc::PowerOn(settings), "");
    pc::dos::LoadProgram("C:\\TEST.EXE", {});
    support::runtime::ResetRunTime();
    ResetShell();
    ParsedPath parsed;
    EXPECT_GT(ParsePath("D:X.COM", MustBeFile::Yes, parsed), 0);
    std::filesystem::remove(machine_.Drive() / "GONE");
    pc::FarPtr before = pc::GetIntVec(0x24);
    EXPECT_EQ(ParsePath("D:X.COM", MustBeFile::Yes, parsed), kPathCriticalError);
    EXPECT_EQ(parsed.full, "");
    EXPECT_EQ(pc::GetIntVec(0x24), before) << "the previous handler is back";
    pc::Registers current;
    current.ax = 0x4700;
    current.SetDl(4);
    current.ds = 0x9000;
    pc::Intr(0x21, current);
    EXPECT_TRUE(current.Carry()) << "with no handler answering, the call fails";
    EXPECT_EQ(current.ax, 0x53);
}

TEST(Redirection, ReadsTheStreamsAndCutsTheParameters) {
    struct Case {
        std::string parameters;
        bool parsed;
        std::string left;
        Redirection redirection;
    } cases[] = {
        {"/C sort < in.txt > out.txt", true, "/C sort ", {"in.txt", "out.txt", ""}},
        {"dir >> log.txt", true, "dir ", {"", ">log.txt", ""}},
        {"x >& err.txt>&>more", false, "x >& err.txt>&>more", {}},
        {"x >&> err.txt <in", true, "x ", {"in", "", ">err.txt"}},
        {"x >out;rest", true, "x ", {"", "out", ""}},
        {"cmd > a > b", false, "cmd > a > b", {}},
        {"cmd > ", false, "cmd > ", {}},
        {"cmd <", false, "cmd <", {}},
    };
    for (Case c : cases) {
        Redirection redirection;
        std::string parameters = c.parameters;
        EXPECT_EQ(ParseRedirection(parameters, parameters.find_first_of("<>"), redirection), c.parsed) << c.parameters;
        EXPECT_EQ(parameters, c.left) << c.parameters;
        if (c.parsed) {
            EXPECT_EQ(redirection, c.redirection) << c.parameters;
        }
    }
}

}  // namespace
