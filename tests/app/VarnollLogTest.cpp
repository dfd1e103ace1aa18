// The built door as a board runs it, one process per caller, all appending to
// one log: many at once, killed at each of its file writes, on a full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/DoorCrowd.h"
#include "fixtures/DosCalls.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/RealDoor.h"
#include "fixtures/Shell.h"
#include "fixtures/TestMachine.h"
#include "pc/Run.h"
#include "pc/config/Settings.h"
#include "pc/dos/Loader.h"

namespace {

constexpr int kKilled = 128 + 9;  // SIGKILL
const std::string kKept = "kept\r\n";

FormAnswers AnswersOf(int node) { return CrowdAnswers(node); }

std::vector<std::string> Typed(const FormAnswers& answers) { return {answers.begin(), answers.end()}; }

// The files of their own that applications went to, DDHHMMSS.APn.
std::vector<std::filesystem::path> OwnFiles(const DoorFolder& folder) {
    std::vector<std::filesystem::path> own;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().extension().string().starts_with(".AP")) own.push_back(entry.path());
    return own;
}

// Another process holding the log under deny all, through DOS on a stand-in PC of its own.
class LogHolder {
public:
    explicit LogHolder(const DoorFolder& folder) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            close(release_[1]);
            pc::Settings settings = TestMachine::DefaultSettings(folder.Path(), 0);
            pc::PowerOn(settings);
            pc::dos::LoadProgram("C:\\HOLDER.EXE", {});
            char held = dostest::Open("APPLY.LOG", kDenyAllReadWrite).carry ? 'n' : 'y';
            (void)!write(ready[1], &held, 1);
            (void)!read(release_[0], &held, 1);
            _exit(0);
        }
        close(ready[1]);
        char held = 0;
        EXPECT_EQ(read(ready[0], &held, 1), 1);
        EXPECT_EQ(held, 'y') << "the holder could not take the log";
        close(ready[0]);
        close(release_[0]);
    }
    ~LogHolder() {
        close(release_[1]);
        if (child_ > 0) waitpid(child_, nullptr, 0);
    }

private:
    static constexpr uint8_t kDenyAllReadWrite = 0x12;
    pid_t child_ = -1;
    int release_[2] = {-1, -1};
};

class VarnollLog : public testing::Test {
protected:
    void SetUp() override {
        if (!RealDoor::Built()) GTEST_SKIP() << "the door is not built at " VARNOLL_BINARY_DIR "/varnoll";
    }
};

// Sixty-four callers reach the end of the form and paste their answers at the
// same moment: once into a log nobody has made yet, once into one that exists.
TEST_F(VarnollLog, SixtyFourDoorsFinishingAtOnceEachLandWhole) {
    constexpr int kDoors = 64;
    DoorFolder folder(kDoors);
    for (const std::string& prefix : {std::string(), kKept}) {
        CrowdRound round = RunCrowdRound(folder, kDoors, prefix);
        EXPECT_EQ(round.reachedTheForm, kDoors);
        EXPECT_EQ(round.endedNormally, kDoors);
        ASSERT_EQ(round.walk.fault, "");
        EXPECT_EQ(round.walk.spacers, size_t(kDoors));
        EXPECT_EQ(round.walk.times, std::vector<int>(kDoors, 1));
    }
}

// PC_FAULT_WRITE=N kills the door at its N-th file write, for every N up to a
// run that is not killed at all: the log never holds part of a block.
TEST_F(VarnollLog, ADoorKilledAtAnyWriteLeavesOnlyWholeBlocks) {
    DoorFolder folder(1);
    const std::string entry = ExpectedEntryText(AnswersOf(0), "The Group");
    bool sawSpacersAlone = false;
    for (int write = 1;; ++write) {
        ASSERT_LT(write, 20) << "the door never ran to its end";
        std::ofstream(folder.Log(), std::ios::binary | std::ios::trunc) << kKept;
        RealDoor door(folder, 0, {.environment = {{"PC_FAULT_WRITE", std::to_string(write)}}});
        if (door.WaitFor("  HBD: ")) door.Paste(Typed(AnswersOf(0)));
        door.WaitForHangUp();
        int status = door.Wait();
        ASSERT_TRUE(status == kKilled || status == 0) << "write " << write << ": status " << status;
        LogWalk walk = WalkLog(FileBytes(folder.Log()), kKept, {entry});
        ASSERT_EQ(walk.fault, "") << "killed at write " << write;
        EXPECT_LE(walk.spacers, 1u) << write;
        EXPECT_LE(walk.times[0], int(walk.spacers)) << "the application without the spacer lines before it";
        sawSpacersAlone = sawSpacersAlone || (walk.spacers == 1 && walk.times[0] == 0);
        if (status == 0) {
            EXPECT_EQ(walk.times[0], 1) << "a door that ended normally wrote its application";
            break;
        }
    }
    EXPECT_TRUE(sawSpacersAlone) << "no write fell between the spacer lines and the application";
}

// A file-size limit just above the log's size: the application does not fit,
// the log keeps no part of it, and it goes whole into a file of its own.
TEST_F(VarnollLog, OnAFullDiskTheLogStaysWholeAndTheApplicationHasItsOwnFile) {
    DoorFolder folder(1);
    const std::string before = kKept + std::string(16 * 1024, '.') + "\r\n";
    std::ofstream(folder.Log(), std::ios::binary) << before;
    const std::filesystem::path errors = folder.Path() / "errors.txt";
    RealDoor door(folder, 0, {.fileSizeLimit = before.size() + 1024, .standardError = errors});
    ASSERT_TRUE(door.WaitFor("  HBD: ")) << door.Received();
    door.Paste(Typed(AnswersOf(0)));
    door.WaitForHangUp();
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(FileBytes(folder.Log()), before + kExpectedSpacers);
    std::vector<std::filesystem::path> own = OwnFiles(folder);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(FileBytes(own[0]), ExpectedEntryText(AnswersOf(0), "The Group"));
    EXPECT_NE(door.Received().find("Your application was saved for the sysop."), std::string::npos);
    EXPECT_EQ(FileBytes(errors), "varnoll: node 0: the log APPLY.LOG could not be written (error 101); the application is in " +
                                   own[0].filename().string() + "\n");
}

// A file-size limit below what any file would need: neither the log nor a file
// of its own takes the application, so it goes whole to standard error, and
// the caller is told it could not be saved. The node files cannot be written
// back either; the sysop is told, and the door still ends with 0.
TEST_F(VarnollLog, WhereNoFileTakesTheApplicationItGoesWholeToStandardError) {
    DoorFolder folder(1);
    const std::string before = kKept + std::string(16 * 1024, '.') + "\r\n";
    std::ofstream(folder.Log(), std::ios::binary) << before;
    // Standard error is a pipe, which no file-size limit cuts.
    const std::filesystem::path errors = folder.Path() / "errors";
    ASSERT_EQ(mkfifo(errors.c_str(), 0600), 0);
    std::string errorText;
    std::thread reader([&] { errorText = FileBytes(errors); });
    RealDoor door(folder, 0, {.fileSizeLimit = 1024, .standardError = errors});
    ASSERT_TRUE(door.WaitFor("  HBD: ")) << door.Received();
    door.Paste(Typed(AnswersOf(0)));
    door.WaitForHangUp();
    EXPECT_EQ(door.Wait(), 0);
    reader.join();
    EXPECT_EQ(FileBytes(folder.Log()), before);
    EXPECT_EQ(OwnFiles(folder), std::vector<std::filesystem::path>{});
    EXPECT_NE(door.Received().find("Your application could not be saved; the sysop has been told."), std::string::npos);
    const std::string fault = "varnoll: node 0: the log APPLY.LOG could not be written (error 101); ";
    EXPECT_EQ(errorText, fault + "its two spacer lines are missing\n" + fault +
                                     "no file could take the application, here it is:\n" +
                                     ExpectedEntryText(AnswersOf(0), "The Group") +
                                     "varnoll: C:\\NODE0\\PCEDOOR.DA0 could not be written back whole (error 101).\r\n"
                                     "varnoll: C:\\NODE0\\EXPRESS.CF0 could not be written back whole (error 101).\r\n");
}

// Another node holds the log and never lets go: the caller is told to wait, and
// past the door's patience (a minute of PC time, a second at clock rate 60) the
// application goes into a file of its own.
TEST_F(VarnollLog, ALogHeldPastTheDoorsPatienceSendsTheApplicationToItsOwnFile) {
    DoorFolder folder(1);
    const std::filesystem::path errors = folder.Path() / "errors.txt";
    RealDoor door(folder, 0, {.environment = {{"PC_CLOCK_RATE", "60"}}, .standardError = errors});
    ASSERT_TRUE(door.WaitFor("  HBD: ")) << door.Received();
    const std::string before = FileBytes(folder.Log());
    ASSERT_EQ(before, kExpectedSpacers);
    {
        LogHolder holder(folder);
        door.Paste(Typed(AnswersOf(0)));
        EXPECT_TRUE(door.WaitFor("Saving your application, one moment...")) << door.Received();
        EXPECT_TRUE(door.WaitFor("Your application was saved for the sysop.")) << door.Received();
        door.WaitForHangUp();
        EXPECT_EQ(door.Wait(), 0);
    }
    EXPECT_EQ(FileBytes(folder.Log()), before);
    std::vector<std::filesystem::path> own = OwnFiles(folder);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(FileBytes(own[0]), ExpectedEntryText(AnswersOf(0), "The Group"));
    EXPECT_EQ(FileBytes(errors), "varnoll: node 0: the log APPLY.LOG could not be written (error 5); the application is in " +
                                   own[0].filename().string() + "\n");
}

// The door is told to stop (its board is shutting down) while another node
// holds the log: it does not wait on until it is killed, but keeps the
// application in a file of its own and ends.
TEST_F(VarnollLog, ADoorToldToStopWhileTheLogIsHeldKeepsTheApplicationInItsOwnFile) {
    DoorFolder folder(1);
    const std::filesystem::path errors = folder.Path() / "errors.txt";
    RealDoor door(folder, 0, {.standardError = errors});
    ASSERT_TRUE(door.WaitFor("  HBD: ")) << door.Received();
    {
        LogHolder holder(folder);
        door.Paste(Typed(AnswersOf(0)));
        ASSERT_TRUE(door.WaitFor("Saving your application, one moment...")) << door.Received();
        door.Signal(SIGTERM);
        EXPECT_TRUE(door.WaitFor("Your application was saved for the sysop.")) << door.Received();
        door.WaitForHangUp();
        EXPECT_EQ(door.Wait(), 0);
    }
    std::vector<std::filesystem::path> own = OwnFiles(folder);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(FileBytes(own[0]), ExpectedEntryText(AnswersOf(0), "The Group"));
    EXPECT_EQ(FileBytes(errors), "varnoll: node 0: the log APPLY.LOG could not be written (error 5); the application is in " +
                                   own[0].filename().string() + "\n");
}

}  // namespace

namespace {

// A log that is a device (here /dev/full under C:\DEV\FULL) is no log: it is
// refused at once instead of waited on for the door's patience, and the
// application goes to a file of its own in the door's folder, not the device's.
TEST_F(VarnollLog, ALogThatIsADeviceIsRefusedAtOnceAndTheApplicationHasItsOwnFile) {
    DoorFolder folder(1);
    std::filesystem::create_directory(folder.Path() / "DEV");
    std::filesystem::create_symlink("/dev/full", folder.Path() / "DEV" / "FULL");
    std::string config = FileBytes(folder.Path() / "VARNOLL.CFG");
    config.replace(config.find("APPLY.LOG"), 9, "C:\\DEV\\FULL");
    std::ofstream(folder.Path() / "VARNOLL.CFG", std::ios::binary) << config;
    const std::filesystem::path errors = folder.Path() / "errors.txt";
    mode_t umaskBefore = umask(0);
    RealDoor door(folder, 0, {.standardError = errors});
    umask(umaskBefore);
    ASSERT_TRUE(door.WaitFor("  HBD: ")) << door.Received();
    auto before = std::chrono::steady_clock::now();
    door.Paste(Typed(AnswersOf(0)));
    EXPECT_TRUE(door.WaitFor("Your application was saved for the sysop.")) << door.Received();
    door.WaitForHangUp();
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30)) << "the device was not waited for";
    std::vector<std::filesystem::path> own = OwnFiles(folder);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(FileBytes(own[0]), ExpectedEntryText(AnswersOf(0), "The Group"));
    EXPECT_EQ(std::filesystem::status(own[0]).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "it holds what the caller typed";
    EXPECT_NE(FileBytes(errors).find("C:\\DEV\\FULL could not be written (error 5); the application is in " +
                                     own[0].filename().string() + "\n"),
              std::string::npos)
        << FileBytes(errors);
}

}  // namespace
