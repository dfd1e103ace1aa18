#include "app/ApplicationLog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/ApplicationScreens.h"
#include "app/StartUp.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/TestMachine.h"
#include "pc/config/Settings.h"
#include "support/share/WholeAppend.h"
#include "support/runtime/Program.h"

namespace {

using namespace app;

Application Answers(const std::string& seed) {
    Application application;
    application.Handle = seed + " handle";
    application.RealName = seed + " name";
    application.Address = seed + " address";
    application.ZipCode = "1234";
    application.HomePhone = "555-0100";
    application.ApplyingFor = "membership";
    application.WhyMember = "|05why @CLS@";
    application.References = std::string(56, 'r');
    application.YearsModeming = "12";
    application.Age = "34";
    application.BoardsVisited = "boards";
    for (size_t i = 0; i < kAcronymCount; ++i) application.Acronyms[i] = seed + " " + std::to_string(i);
    return application;
}

FormAnswers WrittenOut(const std::string& seed) {
    FormAnswers answers{seed + " handle", seed + " name", seed + " address", "1234", "555-0100", "membership",
                        "|05why @CLS@", std::string(56, 'r'), "12", "34", "boards"};
    for (size_t i = 0; i < kAcronymCount; ++i) answers[11 + i] = seed + " " + std::to_string(i);
    return answers;
}

TEST(ApplicationLogEntry, TheFiftyNineLinesAsTheLogHoldsThem) {
    EXPECT_EQ(LogEntry(Answers("a"), "The Group"), ExpectedEntry(WrittenOut("a"), "The Group"));
    EXPECT_EQ(LogBlock(LogEntry(Answers("a"), "The Group")), ExpectedEntryText(WrittenOut("a"), "The Group"));
}

TEST(ApplicationLogEntry, TheLargestApplicationGoesOutInOneWrite) {
    Application widest;
    for (size_t index = 0; index < kFieldCount; ++index)
        AnswerOf(widest, index) = std::string(kFormFields[index].width, 'w');
    EXPECT_LE(LogBlock(LogEntry(widest, std::string(255, 'g'))).size(), support::share::kLargestWholeAppend);
}

class ApplicationLogFile : public testing::Test {
protected:
    TestMachine machine_;
};

TEST_F(ApplicationLogFile, AppendsKeepWhatWasThere) {
    PrepareLog("APPLY.LOG");
    EXPECT_EQ(machine_.ReadFile("APPLY.LOG"), "");
    machine_.WriteFile("APPLY.LOG", "old\r\n\x1a");
    PrepareLog("APPLY.LOG");
    const std::vector<std::string> lines{" ", " "};
    AppendToLog("APPLY.LOG", lines);
    EXPECT_EQ(machine_.ReadFile("APPLY.LOG"), "old\r\n\x1a" + kExpectedSpacers);
}

// A log cut inside an application by a power loss: the torn part stays for the
// sysop, the next block starts on a line of its own after it.
TEST_F(ApplicationLogFile, ALogEndingInsideALineGetsTheNextBlockOnAFreshLine) {
    const std::string torn = kExpectedSpacers + ExpectedEntryText(WrittenOut("a"), "G").substr(0, 700);
    machine_.WriteFile("APPLY.LOG", torn);
    const std::vector<std::string> spacers(kLogSpacerLines, " ");
    EXPECT_EQ(AppendToLog("APPLY.LOG", spacers), 0);
    EXPECT_EQ(AppendToLog("APPLY.LOG", LogEntry(Answers("b"), "G")), 0);
    EXPECT_EQ(machine_.ReadFile("APPLY.LOG"), torn + "\r\n" + kExpectedSpacers + ExpectedEntryText(WrittenOut("b"), "G"));
}

// Many nodes at once, each a process with its own stand-in PC doing what the
// door does with the log: make it when missing, the two spacer lines, then the
// application. The nodes start their appends together once all are up.
constexpr int kNodes = 64;
constexpr int kRounds = 10;
const std::string kKept = "kept\r\n";

int node = 0;
int startSignal = -1;  // the read end; the write end stays in the test alone
int startWriter = -1;

Application NodeAnswers(int which) { return Answers("n" + std::to_string(which)); }

void DoWhatTheDoorDoesWithTheLog() {
    char go;
    (void)!read(startSignal, &go, 1);
    PrepareLog("APPLY.LOG");
    const std::vector<std::string> spacers(kLogSpacerLines, " ");
    AppendToLog("APPLY.LOG", spacers);
    AppendToLog("APPLY.LOG", LogEntry(NodeAnswers(node), "G"));
}

pid_t StartNode(int which, const pc::Settings& settings) {
    pid_t child = fork();
    if (child != 0) return child;
    close(startWriter);
    node = which;
    int status = support::runtime::RunProgramWithSettings(settings, "C:\\TEST.EXE", {}, StartUpUnits(),
                                                          DoWhatTheDoorDoesWithTheLog);
    _exit(status);
}

// Half the rounds start without a log, so the nodes also create it at once.
TEST_F(ApplicationLogFile, SixtyFourNodesAppendingAtOnceLoseAndTearNothing) {
    pc::Settings settings = machine_.Settings();
    // Real time, so a node that finds the log held really waits for the others.
    settings.clock.kind = pc::clock::Kind::Host;
    std::vector<std::string> entries;
    for (int which = 0; which < kNodes; ++which) entries.push_back(ExpectedEntryText(WrittenOut("n" + std::to_string(which)), "G"));
    for (int round = 0; round < kRounds; ++round) {
        const bool fromNothing = round % 2 == 0;
        std::filesystem::remove(machine_.Drive() / "APPLY.LOG");
        if (!fromNothing) machine_.WriteFile("APPLY.LOG", kKept);
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        startSignal = start[0];
        startWriter = start[1];
        std::vector<pid_t> nodes;
        for (int which = 0; which < kNodes; ++which) nodes.push_back(StartNode(which, settings));
        close(start[0]);
        close(start[1]);  // every node's read returns: they go at once
        for (pid_t child : nodes) {
            int status = -1;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        LogWalk walk = WalkLog(machine_.ReadFile("APPLY.LOG"), fromNothing ? "" : kKept, entries);
        ASSERT_EQ(walk.fault, "") << "round " << round;
        EXPECT_EQ(walk.spacers, size_t(kNodes)) << "round " << round;
        EXPECT_EQ(walk.times, std::vector<int>(kNodes, 1)) << "round " << round;
    }
}

}  // namespace
