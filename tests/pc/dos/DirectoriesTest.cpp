#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/DosCalls.h"
#include "fixtures/TestMachine.h"
#include "pc/Run.h"
#include "pc/config/Settings.h"
#include "pc/dos/Dos.h"
#include "pc/dos/Loader.h"

namespace {

using namespace dostest;

std::string CurrentDirectory(uint8_t drive, Result* result = nullptr) {
    pc::Registers registers;
    registers.ax = 0x4700;
    registers.dx = drive;
    registers.ds = kBuffer;
    registers.si = 0;
    Result got = Call(registers);
    if (result) *result = got;
    return pc::dos::ReadAsciiz({kBuffer, 0});
}

std::vector<std::string> FindAll(const std::string& pattern, uint16_t attributes = 0) {
    pc::Registers dta;
    dta.ax = 0x1A00;
    dta.ds = kBuffer;
    dta.dx = 0x0100;
    Call(dta);
    std::vector<std::string> names;
    Result found = PathCall(0x4E00, pattern, attributes);
    while (!found.carry) {
        names.push_back(pc::dos::ReadAsciiz({kBuffer, 0x011E}));
        pc::Registers next;
        next.ax = 0x4F00;
        found = Call(next);
    }
    EXPECT_EQ(found.ax, pc::dos::kNoMoreFiles);
    return names;
}

TEST(Names, ShortNamesMatchHostNamesWithoutRegardToCaseAndLongNamesAreInvisible) {
    TestMachine machine;
    machine.WriteFile("Sub/ReadMe.txt", "found");
    machine.WriteFile("longfilename.txt", "hidden");
    machine.WriteFile("a.b.c", "hidden");
    const char* spellings[] = {"SUB\\README.TXT", "sub/readme.txt", "C:\\Sub\\README.TXT", "C:/SUB/./..\\SUB\\README.TXT"};
    for (const char* spelling : spellings) {
        Result opened = Open(spelling, 0);
        ASSERT_FALSE(opened.carry) << spelling;
        EXPECT_EQ(Read(opened.ax, 10), "found") << spelling;
        Close(opened.ax);
    }
    EXPECT_EQ(Open("LONGFILENAME.TXT", 0).ax, pc::dos::kFileNotFound);
    EXPECT_EQ(Open("LONGFILE.TXT", 0).ax, pc::dos::kFileNotFound);
    EXPECT_EQ(FindAll("*.*", 0x10), (std::vector<std::string>{"SUB"}));
}

TEST(Names, CreatedFilesGetUpperCaseShortNames) {
    TestMachine machine;
    Result created = Create("newfile.text");  // DOS cuts the extension to three characters
    ASSERT_FALSE(created.carry);
    Close(created.ax);
    EXPECT_TRUE(std::filesystem::exists(machine.Drive() / "NEWFILE.TEX"));
}

TEST(Directories, FindMatchesWildcardsAndAttributes) {
    TestMachine machine;
    machine.WriteFile("ONE.TXT", "1");
    machine.WriteFile("TWO.TXT", "22");
    machine.WriteFile("THREE.DAT", "333");
    machine.WriteFile("NOEXT", "");
    std::filesystem::create_directories(machine.Drive() / "SUBDIR.TXT");
    EXPECT_EQ(FindAll("*.TXT"), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
    EXPECT_EQ(FindAll("*.TXT", 0x10), (std::vector<std::string>{"ONE.TXT", "SUBDIR.TXT", "TWO.TXT"}));
    EXPECT_EQ(FindAll("T??.*"), (std::vector<std::string>{"TWO.TXT"}));
    EXPECT_EQ(FindAll("*"), (std::vector<std::string>{"NOEXT"}));
    EXPECT_EQ(FindAll("C:\\THREE.DAT"), (std::vector<std::string>{"THREE.DAT"}));
    EXPECT_EQ(pc::PeekDword({kBuffer, 0x011A}), 3u);
    EXPECT_EQ(pc::PeekByte({kBuffer, 0x0115}), 0x20);
    EXPECT_TRUE(FindAll("*.XYZ").empty());
    Result missing = PathCall(0x4E00, "NODIR\\*.*");
    EXPECT_EQ(missing.ax, pc::dos::kPathNotFound);
    pc::Registers get;
    get.ax = 0x2F00;
    Result dta = Call(get);
    EXPECT_EQ(dta.registers.es, kBuffer);
    EXPECT_EQ(dta.registers.bx, 0x0100);
}

TEST(Directories, ChangeAndReportTheCurrentDirectory) {
    TestMachine machine;
    std::filesystem::create_directories(machine.Drive() / "Door" / "Work");
    machine.WriteFile("Door/Work/HERE.TXT", "");
    EXPECT_EQ(CurrentDirectory(0), "");
    EXPECT_FALSE(PathCall(0x3B00, "\\DOOR\\WORK").carry);
    EXPECT_EQ(CurrentDirectory(0), "DOOR\\WORK");
    EXPECT_EQ(CurrentDirectory(3), "DOOR\\WORK");  // C: named explicitly
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(machine.Drive() / "Door" / "Work"));
    EXPECT_FALSE(Open("HERE.TXT", 0).carry);
    EXPECT_FALSE(PathCall(0x3B00, "..").carry);
    EXPECT_EQ(CurrentDirectory(0), "DOOR");
    EXPECT_EQ(PathCall(0x3B00, "NOWHERE").ax, pc::dos::kPathNotFound);
    Result bad;
    CurrentDirectory(17, &bad);
    EXPECT_TRUE(bad.carry);
    EXPECT_EQ(bad.ax, pc::dos::kInvalidDrive);
}

TEST(Directories, MoreDrivesAndSelectingThem) {
    TestMachine machine;
    std::filesystem::path other = machine.Drive() / "other";
    std::filesystem::create_directories(other);
    machine.WriteFile("other/ON_D.TXT", "d");
    pc::Settings settings = machine.Settings();
    settings.dos.drives['D'] = other.string();
    ASSERT_EQ(pc::PowerOn(settings), "");
    pc::dos::LoadProgram("C:\\TEST.EXE", {});
    pc::Registers current;
    current.ax = 0x1900;
    EXPECT_EQ(Call(current).registers.al(), 2);
    EXPECT_FALSE(Open("D:\\ON_D.TXT", 0).carry);
    pc::Registers select;
    select.ax = 0x0E00;
    select.dx = 3;
    EXPECT_GE(Call(select).registers.al(), 4);
    EXPECT_EQ(Call(current).registers.al(), 3);
    EXPECT_FALSE(Open("ON_D.TXT", 0).carry);
    select.dx = 20;  // an unmapped drive is ignored
    Call(select);
    EXPECT_EQ(Call(current).registers.al(), 3);
}

TEST(Directories, AttributesAndDelete) {
    TestMachine machine;
    machine.WriteFile("A.TXT", "a");
    Result attributes = PathCall(0x4300, "A.TXT");
    EXPECT_EQ(attributes.registers.cx & 0x01, 0);
    EXPECT_FALSE(PathCall(0x4301, "A.TXT", 0x01).carry);
    EXPECT_EQ(PathCall(0x4300, "A.TXT").registers.cx & 0x01, 0x01);
    EXPECT_EQ(Open("A.TXT", 0x02).ax, pc::dos::kAccessDenied);
    EXPECT_EQ(PathCall(0x4100, "A.TXT").ax, pc::dos::kAccessDenied);
    EXPECT_EQ(PathCall(0x4301, "A.TXT", 0x10).ax, pc::dos::kAccessDenied);
    EXPECT_FALSE(PathCall(0x4301, "A.TXT", 0x20).carry);
    EXPECT_FALSE(PathCall(0x4100, "A.TXT").carry);
    EXPECT_FALSE(std::filesystem::exists(machine.Drive() / "A.TXT"));
    EXPECT_EQ(PathCall(0x4100, "A.TXT").ax, pc::dos::kFileNotFound);
    EXPECT_EQ(PathCall(0x4300, "NODIR\\A.TXT").ax, pc::dos::kPathNotFound);
}

}  // namespace
