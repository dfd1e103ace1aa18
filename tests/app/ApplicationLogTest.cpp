#include "app/ApplicationLog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "app/Artwork.h"
#include "app/StartUp.h"
#include "fixtures/TestMachine.h"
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

TEST(ApplicationLogEntry, LinesAndLabels) {
    std::vector<std::string> lines = LogEntry(Answers("a"), "The Group");
    ASSERT_EQ(lines.size(), kLogEntryLines);
    EXPECT_EQ(lines[0], std::string(40, ' ') + std::string(kLogAnnouncement));
    for (size_t i = 0; i < kLogoLines; ++i) {
        EXPECT_EQ(lines[2 + i], kLogLogo[i]);
        EXPECT_EQ(lines[2 + i].find("@X"), std::string::npos);
    }
    EXPECT_EQ(lines[12], std::string(22, ' ') + std::string(kLogSlogan));
    EXPECT_EQ(lines[15].substr(0, 15), std::string(14, ' ') + "V");
    const std::pair<size_t, std::string> expected[] = {
        {20, "[HERE iS ANOTHER FOOL APPLYiNG FOR The Group]"},
        {22, "Handle   : a handle"},
        {23, "Real Name: a name"},
        {24, "Address  : a address"},
        {25, "Zip Code : 1234"},
        {26, "Homephone: 555-0100"},
        {28, "What Are You Applying For:"},
        {29, "# membership"},
        {31, "Why Do You Wanna Become a Member?:"},
        {32, "# |05why @CLS@"},
        {34, "Name Some References:"},
        {35, "# " + std::string(56, 'r')},
        {37, "Years Modeming: 12"},
        {38, "Your Age      : 34"},
        {40, "Name Some Boards You Visit:"},
        {41, "#: boards"},
        {44, "What Do These Expresions Stand For:"},
        {46, "THG  : a 0"},
        {47, "D0D  : a 1"},
        {48, "DOM  : a 2"},
        {49, "RLX  : a 3"},
        {50, "RZR  : a 4"},
        {51, "HBD  : a 5"},
        {56, "." + std::string(76, '-') + "."},
        {58, "`" + std::string(76, '-') + "\xEF"},
    };
    for (const auto& [index, text] : expected) EXPECT_EQ(lines[index], text) << index;
    for (size_t index : {1, 10, 11, 13, 14, 17, 18, 19, 21, 27, 30, 33, 36, 39, 42, 43, 45, 52, 53, 54, 55})
        EXPECT_EQ(lines[index], "") << index;
    EXPECT_EQ(lines[57].size(), 78u);
    EXPECT_EQ(lines[57].front(), '|');
    EXPECT_EQ(lines[57].back(), '|');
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
    EXPECT_EQ(machine_.ReadFile("APPLY.LOG"), "old\r\n\x1a \r\n \r\n");
}

// Each of the two nodes appends its applications, numbered, one after another.
constexpr int kApplicationsPerNode = 40;
std::string node;

void AppendManyApplications() {
    for (int i = 0; i < kApplicationsPerNode; ++i) {
        std::vector<std::string> lines = LogEntry(Answers(node + std::to_string(i)), "G");
        AppendToLog("APPLY.LOG", lines);
    }
}

pid_t StartNode(const std::string& name, const pc::Settings& settings) {
    pid_t child = fork();
    if (child != 0) return child;
    node = name;
    int status = support::runtime::RunProgramWithSettings(settings, "C:\\TEST.EXE", {}, StartUpUnits(),
                                                          AppendManyApplications);
    _exit(status);
}

TEST_F(ApplicationLogFile, TwoNodesAppendingAtOnceNeverTearAnApplication) {
    machine_.WriteFile("APPLY.LOG", "kept\r\n");
    pc::Settings settings = machine_.Settings();
    // Real time, so a node that finds the log held really waits for the other.
    settings.clock.kind = pc::clock::Kind::Host;
    pid_t first = StartNode("a", settings);
    pid_t second = StartNode("b", settings);
    for (pid_t child : {first, second}) {
        int status = -1;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    std::istringstream log(machine_.ReadFile("APPLY.LOG"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        ASSERT_FALSE(line.empty() || line.back() != '\r') << "a line without its CR LF";
        lines.push_back(line.substr(0, line.size() - 1));
    }
    ASSERT_EQ(lines.size(), 1 + 2 * kApplicationsPerNode * kLogEntryLines);
    EXPECT_EQ(lines[0], "kept");
    int next[2] = {0, 0};
    for (size_t start = 1; start < lines.size(); start += kLogEntryLines) {
        const std::string& handle = lines[start + 22];
        ASSERT_TRUE(handle.rfind("Handle   : ", 0) == 0) << "line " << start + 22 << ": " << handle;
        int which = handle[11] == 'a' ? 0 : 1;
        std::string seed = std::string(1, handle[11]) + std::to_string(next[which]++);
        std::vector<std::string> expected = LogEntry(Answers(seed), "G");
        std::vector<std::string> got(lines.begin() + ptrdiff_t(start), lines.begin() + ptrdiff_t(start + kLogEntryLines));
        ASSERT_EQ(got, expected) << "application " << seed << " torn or out of order";
    }
    EXPECT_EQ(next[0], kApplicationsPerNode);
    EXPECT_EQ(next[1], kApplicationsPerNode);
}

}  // namespace
