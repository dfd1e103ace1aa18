#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/DosCalls.h"
#include "fixtures/TestMachine.h"
#include "pc/dos/HostShareLock.h"
#include "pc/dos/Dos.h"
#include "pc/dos/Files.h"

namespace {

using namespace dostest;

constexpr uint8_t kReadAccess = 0x00, kWriteAccess = 0x01, kReadWriteAccess = 0x02;

TEST(Files, CreateWriteSeekAndReadBackOnTheFirstFreeHandle) {
    TestMachine machine;
    Result created = Create("NEW.TXT");
    ASSERT_FALSE(created.carry);
    EXPECT_EQ(created.ax, 5);  // 0-4 are the standard handles
    EXPECT_EQ(Write(created.ax, "hello world").ax, 11);
    Result position = Seek(created.ax, 0, 6);
    EXPECT_EQ(position.ax, 6);
    EXPECT_EQ(Read(created.ax, 100), "world");
    EXPECT_EQ(Seek(created.ax, 2, -5).ax, 6);
    EXPECT_EQ(Seek(created.ax, 1, 0).ax, 6);
    EXPECT_FALSE(Close(created.ax).carry);
    EXPECT_EQ(machine.ReadFile("NEW.TXT"), "hello world");
    EXPECT_EQ(Close(created.ax).ax, pc::dos::kInvalidHandle);
}

TEST(Files, CreateTruncatesAndZeroLengthWriteCutsAtThePosition) {
    TestMachine machine;
    machine.WriteFile("OLD.TXT", "old contents");
    Result created = Create("OLD.TXT");
    ASSERT_FALSE(created.carry);
    Write(created.ax, "0123456789");
    Seek(created.ax, 0, 4);
    EXPECT_FALSE(Write(created.ax, "").carry);
    Close(created.ax);
    EXPECT_EQ(machine.ReadFile("OLD.TXT"), "0123");
}

struct ErrorCase {
    const char* what;
    std::function<Result()> call;
    uint16_t error;
};

TEST(Files, FailuresGiveDosErrorCodes) {
    TestMachine machine;
    machine.WriteFile("DATA.TXT", "x");
    machine.WriteFile("LOCKED.TXT", "x");
    chmod((machine.Drive() / "LOCKED.TXT").c_str(), 0444);
    std::filesystem::create_directories(machine.Drive() / "DIR");
    const ErrorCase cases[] = {
        {"missing file", [] { return Open("NOPE.TXT", kReadAccess); }, pc::dos::kFileNotFound},
        {"missing directory", [] { return Open("NODIR\\A.TXT", kReadAccess); }, pc::dos::kPathNotFound},
        {"create in missing directory", [] { return Create("NODIR\\A.TXT"); }, pc::dos::kPathNotFound},
        {"read-only for writing", [] { return Open("LOCKED.TXT", kWriteAccess); }, pc::dos::kAccessDenied},
        {"create over read-only", [] { return Create("LOCKED.TXT"); }, pc::dos::kAccessDenied},
        {"directory as a file", [] { return Open("DIR", kReadAccess); }, pc::dos::kAccessDenied},
        {"unmapped drive", [] { return Open("Q:\\A.TXT", kReadAccess); }, pc::dos::kInvalidDrive},
        {"closed handle", [] { return Close(7); }, pc::dos::kInvalidHandle},
        {"handle past the table", [] { return Close(25); }, pc::dos::kInvalidHandle},
        {"write on a read handle",
         [] { return Write(Open("DATA.TXT", kReadAccess).ax, "y"); }, pc::dos::kAccessDenied},
        {"read on a write handle",
         [] {
             Result result;
             Read(Open("DATA.TXT", kWriteAccess).ax, 1, &result);
             return result;
         },
         pc::dos::kAccessDenied},
        {"bad seek origin", [] { return Seek(Open("DATA.TXT", kReadAccess).ax, 3, 0); }, pc::dos::kInvalidFunction},
    };
    for (const ErrorCase& c : cases) {
        Result result = c.call();
        EXPECT_TRUE(result.carry) << c.what;
        EXPECT_EQ(result.ax, c.error) << c.what;
        EXPECT_EQ(ExtendedError(), c.error) << c.what;
    }
    EXPECT_EQ(machine.ReadFile("LOCKED.TXT"), "x");
}

TEST(Files, HandleTableRunsOutAfterTwentyHandles) {
    TestMachine machine;
    machine.WriteFile("DATA.TXT", "x");
    for (int handle = 5; handle < 20; ++handle) EXPECT_EQ(Open("DATA.TXT", 0x40).ax, handle);
    Result full = Open("DATA.TXT", 0x40);
    EXPECT_TRUE(full.carry);
    EXPECT_EQ(full.ax, pc::dos::kTooManyOpenFiles);
    Close(12);
    EXPECT_EQ(Open("DATA.TXT", 0x40).ax, 12);
}

TEST(Files, DuplicateSharesThePositionAndForceClosesTheTarget) {
    TestMachine machine;
    machine.WriteFile("A.TXT", "abcdef");
    machine.WriteFile("B.TXT", "uvwxyz");
    uint16_t a = Open("A.TXT", kReadAccess).ax;
    uint16_t b = Open("B.TXT", kReadAccess).ax;
    pc::Registers dup;
    dup.ax = 0x4500;
    dup.bx = a;
    uint16_t copy = Call(dup).ax;
    EXPECT_EQ(Read(a, 2), "ab");
    EXPECT_EQ(Read(copy, 2), "cd");
    Close(a);
    EXPECT_EQ(Read(copy, 2), "ef");  // the file stays open while a handle names it
    pc::Registers force;
    force.ax = 0x4600;
    force.bx = copy;
    force.cx = b;
    EXPECT_FALSE(Call(force).carry);
    Seek(b, 0, 0);
    EXPECT_EQ(Read(b, 3), "abc");
}

TEST(Files, DeviceInformationTellsDevicesFromFiles) {
    TestMachine machine;
    machine.WriteFile("A.TXT", "");
    auto info = [](uint16_t handle, uint8_t function = 0) {
        pc::Registers registers;
        registers.ax = uint16_t(0x4400 | function);
        registers.bx = handle;
        return Call(registers).registers.dx;
    };
    EXPECT_EQ(info(1) & 0x83, 0x83);  // character device, standard input and output
    uint16_t nul = Open("NUL", kReadWriteAccess).ax;
    EXPECT_EQ(info(nul) & 0x84, 0x84);
    uint16_t file = Open("A.TXT", kReadWriteAccess).ax;
    EXPECT_EQ(info(file) & 0x80, 0);
    EXPECT_EQ(info(file) & 0x3F, 2);  // drive C:
    EXPECT_EQ(info(file) & 0x40, 0x40);
    Write(file, "x");
    EXPECT_EQ(info(file) & 0x40, 0);
    EXPECT_EQ(info(file, 0x0A) & 0x8000, 0);
    EXPECT_EQ(Write(nul, "dropped").ax, 7);
    EXPECT_EQ(Read(nul, 10), "");
}

TEST(Files, ConsoleOutputGoesToTheReplaceableDevice) {
    TestMachine machine;
    std::string seen;
    pc::dos::SetConsoleDevice([](std::span<uint8_t> into) {
        into[0] = 'k';
        return size_t(1);
    },
                              [&](std::span<const uint8_t> from) { seen.append(from.begin(), from.end()); });
    Write(1, "to the screen");
    uint16_t con = Open("C:\\ANY\\CON.TXT", kReadWriteAccess).ax;  // devices are found in any directory
    Write(con, "!");
    EXPECT_EQ(seen, "to the screen!");
    EXPECT_EQ(Read(0, 5), "k");
}

TEST(Files, FullDiskGivesAShortWriteWithoutError) {
    TestMachine machine;
    pid_t child = fork();
    if (child == 0) {
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        Result created = Create("FULL.DAT");
        Result written = Write(created.ax, std::string(150, 'x'));
        Result after = Write(created.ax, "more");
        _exit(created.carry || written.carry || written.ax != 100 || after.carry || after.ax != 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(machine.ReadFile("FULL.DAT").size(), 100u);
}

TEST(Files, CreateUniqueAppendsTheGeneratedName) {
    TestMachine machine;
    std::filesystem::create_directories(machine.Drive() / "TMP");
    Result first = PathCall(0x5A00, "C:\\TMP\\");
    ASSERT_FALSE(first.carry);
    std::string name = pc::dos::ReadAsciiz({kScratch, 0});
    Result second = PathCall(0x5A00, "C:\\TMP");
    ASSERT_FALSE(second.carry);
    std::string other = pc::dos::ReadAsciiz({kScratch, 0});
    EXPECT_EQ(name.rfind("C:\\TMP\\", 0), 0u);
    EXPECT_EQ(other.rfind("C:\\TMP\\", 0), 0u);
    EXPECT_NE(name, other);
    Write(first.ax, "u");
    Close(first.ax);
    EXPECT_EQ(machine.ReadFile("TMP/" + name.substr(7)), "u");
}

TEST(Files, CreateNewMakesAMissingFileAndLeavesAnExistingOneAlone) {
    TestMachine machine;
    Result made = PathCall(0x5B00, "NEW.TXT");
    ASSERT_FALSE(made.carry);
    Write(made.ax, "new");
    Close(made.ax);
    Result again = PathCall(0x5B00, "NEW.TXT");
    EXPECT_TRUE(again.carry);
    EXPECT_EQ(again.ax, pc::dos::kFileExists);
    EXPECT_EQ(machine.ReadFile("NEW.TXT"), "new");
}

// Another process grows the file between this one's seek and its write.
TEST(Files, AWriteAfterASeekToTheEndLandsAtTheEndAsItIsWhenWriting) {
    TestMachine machine;
    machine.WriteFile("LOG.TXT", "abc");
    Result opened = Open("LOG.TXT", kReadWriteAccess | 0x40);
    ASSERT_FALSE(opened.carry);
    Seek(opened.ax, 2, 0);
    machine.WriteFile("LOG.TXT", "abcXYZ");
    EXPECT_EQ(Write(opened.ax, "123").ax, 3);
    Seek(opened.ax, 0, 3);
    Write(opened.ax, "-");  // a seek anywhere else writes where it points
    Close(opened.ax);
    EXPECT_EQ(machine.ReadFile("LOG.TXT"), "abc-YZ123");
}

TEST(Files, CommitPutsAFileOnTheDiskAndRefusesABadHandle) {
    TestMachine machine;
    Result created = Create("DATA.TXT");
    Write(created.ax, "data");
    pc::Registers commit;
    commit.ax = 0x6800;
    commit.bx = created.ax;
    EXPECT_FALSE(Call(commit).carry);
    Close(created.ax);
    Result closed = Call(commit);
    EXPECT_TRUE(closed.carry);
    EXPECT_EQ(closed.ax, pc::dos::kInvalidHandle);
}

// The sharing claim's lock file cannot be made (a directory stands in its place):
// a writer without a claim would be invisible to every other node.
TEST(Files, AWriterWhoseSharingClaimCannotBeMadeIsRefused) {
    TestMachine machine;
    machine.WriteFile("SHARED.DAT", "data");
    struct stat status;
    ASSERT_EQ(stat((machine.Drive() / "SHARED.DAT").c_str(), &status), 0);
    char name[64];
    std::snprintf(name, sizeof name, "/%llx-%llx.lck", (unsigned long long)status.st_dev,
                  (unsigned long long)status.st_ino);
    std::filesystem::path blocker = pc::dos::host::ShareLockDirectory() + name;
    // A lock file left by an earlier file with the same inode (its process was killed) is stale.
    std::filesystem::remove(blocker);
    std::filesystem::create_directories(blocker);
    Result writer = Open("SHARED.DAT", kWriteAccess | 0x20);
    Result reader = Open("SHARED.DAT", kReadAccess | 0x40);
    std::filesystem::remove(blocker);
    EXPECT_TRUE(writer.carry);
    EXPECT_EQ(writer.ax, pc::dos::kAccessDenied);
    EXPECT_EQ(ExtendedError(), pc::dos::kSharingViolation);
    EXPECT_FALSE(reader.carry) << "a reader claims nothing another node must see";
    Close(reader.ax);
    EXPECT_EQ(machine.ReadFile("SHARED.DAT"), "data");
}

}  // namespace
