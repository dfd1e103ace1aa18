#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/DosCalls.h"
#include "fixtures/TestMachine.h"
#include "pc/dos/Dos.h"
#include "support/runtime/Program.h"
#include "support/share/ShareTextFile.h"

namespace {

using namespace support::runtime;
using namespace support::share;

class SharedFiles : public testing::Test {
protected:
    SharedFiles() { ResetRunTime(); }
    TestMachine machine;
};

uint16_t StoredMode(const ShareTextFile& file) { return uint16_t(file.userData[0] | file.userData[1] << 8); }

TEST_F(SharedFiles, ShareModeTableAndTheOpenModeOfEachOpen) {
    struct Case {
        OthersMayRead read;
        OthersMayWrite write;
        uint8_t fileOpenMode;
    };
    const Case cases[] = {{OthersMayRead::Yes, OthersMayWrite::Yes, 0x42},
                          {OthersMayRead::Yes, OthersMayWrite::No, 0x22},
                          {OthersMayRead::No, OthersMayWrite::Yes, 0x32},
                          {OthersMayRead::No, OthersMayWrite::No, 0x12}};
    for (const Case& c : cases) {
        SetShareMode(c.read, c.write);
        EXPECT_EQ(FileOpenMode(), c.fileOpenMode);
    }
    machine.WriteFile("VARNOLL.CFG", "x\r\n");
    ShareTextFile file;
    AssignShared(file, ".\\VARNOLL.CFG", OthersMayRead::Yes, OthersMayWrite::No);
    Reset(file);
    EXPECT_EQ(StoredMode(file), 0x20);
    Close(file);
    Rewrite(file);
    EXPECT_EQ(StoredMode(file), 0x21);
    Append(file);
    EXPECT_EQ(StoredMode(file), 0x22);
    Close(file);
}

TEST_F(SharedFiles, LaterShareFlagsWinOverThoseOfTheAssign) {
    machine.WriteFile("A.TXT", "x");
    ShareTextFile file;
    AssignShared(file, "A.TXT", OthersMayRead::No, OthersMayWrite::No);
    SetShareMode(OthersMayRead::Yes, OthersMayWrite::Yes);
    Reset(file);
    EXPECT_EQ(StoredMode(file), 0x40);
    dostest::Result other = dostest::Open("A.TXT", 0x42);
    EXPECT_FALSE(other.carry);  // deny none lets a writer in
    dostest::Close(other.ax);
    Close(file);
}

TEST_F(SharedFiles, OpenCreateAndAppendEdgeCases) {
    ShareTextFile file;
    AssignShared(file, "MISSING.TXT", OthersMayRead::Yes, OthersMayWrite::No);
    EXPECT_EQ(file.handle, kUnopenedHandle);
    EXPECT_EQ(SharedFileState(file), 1);
    Reset(file, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), 2);
    EXPECT_EQ(SharedFileState(file), 1);

    Append(file);  // a missing file is created empty
    EXPECT_EQ(SharedFileState(file), 3);
    Close(file);
    EXPECT_TRUE(std::filesystem::exists(machine.Drive() / "MISSING.TXT"));
    EXPECT_EQ(machine.ReadFile("MISSING.TXT"), "");

    machine.WriteFile("LOG.TXT", "old\r\n\x1A");
    AssignShared(file, "LOG.TXT", OthersMayRead::Yes, OthersMayWrite::No);
    Append(file);
    EXPECT_EQ(SharedFileState(file), 3);
    WriteLine(file, "new");
    EXPECT_EQ(machine.ReadFile("LOG.TXT"), "old\r\n\x1Anew\r\n");  // each statement reaches DOS at once
    Close(file);
    EXPECT_EQ(SharedFileState(file), 1);

    Rewrite(file);
    EXPECT_EQ(machine.ReadFile("LOG.TXT"), "");
    Write(file, "fresh");
    Close(file);
    Reset(file);
    EXPECT_EQ(SharedFileState(file), 2);
    EXPECT_EQ(ReadLine(file), "fresh");
    EXPECT_TRUE(Eof(file));
    Close(file);
}

TEST_F(SharedFiles, StateOfAnUnassignedRecordIsZeroAndLongNamesStayInTheField) {
    ShareTextFile file;
    EXPECT_EQ(SharedFileState(file), 0);
    file.mode = 0x1234;
    EXPECT_EQ(SharedFileState(file), 0);
    file.buffer.fill(0xEE);
    AssignShared(file, std::string(200, 'N'), OthersMayRead::Yes, OthersMayWrite::Yes);
    EXPECT_EQ(file.name[0], 0);
    EXPECT_EQ(file.buffer[0], 0xEE);  // nothing spilled past the name
    Rewrite(file, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), pc::dos::kPathNotFound);
    EXPECT_EQ(SharedFileState(file), 1);
}

TEST_F(SharedFiles, AFileHeldByAnotherProcessIsRefusedWithTheSharingError) {
    machine.WriteFile("HOST.DAT", "data");
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {
        char byte = dostest::Open("HOST.DAT", 0x20).carry ? 'n' : 'y';  // read, deny write
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, 'y');
    ShareTextFile file;
    AssignShared(file, "HOST.DAT", OthersMayRead::No, OthersMayWrite::No);
    Append(file, IoCheck::Deferred);
    EXPECT_EQ(IoResult(), pc::dos::kAccessDenied);
    EXPECT_EQ(dostest::ExtendedError(), pc::dos::kSharingViolation);
    EXPECT_EQ(SharedFileState(file), 1);
    AssignShared(file, "HOST.DAT", OthersMayRead::Yes, OthersMayWrite::No);
    Reset(file);  // readers agree
    EXPECT_EQ(ReadLine(file), "data");
    Close(file);
    (void)!write(release[1], "x", 1);
    waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    AssignShared(file, "HOST.DAT", OthersMayRead::No, OthersMayWrite::No);
    Append(file);
    EXPECT_EQ(SharedFileState(file), 3);
    Close(file);
}

TEST_F(SharedFiles, ShortWriteIsReportedAndNoByteIsWrittenTwice) {
    pid_t child = fork();
    if (child == 0) {
        rlimit limit{100, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        ShareTextFile file;
        AssignShared(file, "FULL.TXT", OthersMayRead::Yes, OthersMayWrite::No);
        Rewrite(file);
        std::string text;
        for (int i = 0; i < 120; ++i) text.push_back(char('0' + i % 10));
        Write(file, text, IoCheck::Deferred);
        int first = IoResult();
        limit.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_FSIZE, &limit);
        Close(file, IoCheck::Deferred);
        int second = IoResult();
        _exit(first == kDiskWriteError && second == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string expected;
    for (int i = 0; i < 120; ++i) expected.push_back(char('0' + i % 10));
    EXPECT_EQ(machine.ReadFile("FULL.TXT"), expected);
}

// Another node gives the file up between the refused open and what follows it:
// an append must not then create the file afresh over what the other node wrote.
TEST_F(SharedFiles, AnAppendRefusedByAnotherNodeNeverEmptiesTheFile) {
    machine.WriteFile("APPLY.LOG", "kept\r\n");
    dostest::Result held = dostest::Open("APPLY.LOG", 0x12);
    ASSERT_FALSE(held.carry);
    pc::FarPtr dos = pc::GetIntVec(0x21);
    bool released = false;
    pc::SetIntVec(0x21, AddTestHandler([&](pc::Registers& registers) {
                      bool open = registers.ah() == 0x3D;
                      pc::CallFar(dos, registers);
                      if (open && registers.Carry() && !released) {
                          released = true;
                          pc::Registers close;
                          close.SetAh(0x3E);
                          close.bx = held.ax;
                          pc::CallFar(dos, close);
                      }
                  }));
    ShareTextFile file;
    AssignShared(file, "APPLY.LOG", OthersMayRead::Yes, OthersMayWrite::No);
    Append(file, IoCheck::Deferred);
    EXPECT_TRUE(released);
    EXPECT_NE(IoResult(), 0);
    EXPECT_EQ(SharedFileState(file), 1);
    pc::SetIntVec(0x21, dos);
    EXPECT_EQ(machine.ReadFile("APPLY.LOG"), "kept\r\n");
}

}  // namespace
