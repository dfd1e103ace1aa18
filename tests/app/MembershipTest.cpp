#include "app/Membership.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/ApplicationLog.h"
#include "app/ApplicationScreens.h"
#include "app/StartUp.h"
#include "fixtures/ChildProgram.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/FakePortDriver.h"
#include "fixtures/KeyScript.h"
#include "fixtures/PcScreen.h"
#include "fixtures/TestMachine.h"
#include "pc/devices/video/Video.h"
#include "pc/machine/Machine.h"
#include "support/console/Console.h"

namespace {

using Key = pc::keyboard::Key;

const Key kEnter{13, 0x1C, 0};
const char kLog[] = "APPLY.LOG";

// The sysop's typing for the child, set before it starts.
std::vector<std::string> answers;
KeyScript* script = nullptr;

// The screen at the moment the log is opened for the application itself: the
// whole form filled in, before the banner replaces it.
void KeepTheFilledForm() {
    pc::FarPtr dos = pc::GetIntVec(0x21);
    pc::SetIntVec(0x21, AddTestHandler([dos](pc::Registers& registers) {
                      static bool kept = false;
                      if (registers.ah() == 0x3D && script && script->Done() && !kept) {
                          kept = true;
                          std::ofstream("FORM.TXT", std::ios::binary) << PcScreenText();
                          std::ofstream("WINDOW.TXT") << support::console::WindowTop();
                          std::ofstream attributes("ATTRS.TXT", std::ios::binary);
                          for (int row = 1; row <= 25; ++row)
                              for (int column = 1; column <= 80; ++column)
                                  attributes << char(pc::video::Cell(row - 1, column - 1) >> 8);
                      }
                      pc::CallFar(dos, registers);
                  }));
}

void StartTheSysop() {
    std::vector<KeyScript::Step> steps;
    for (const std::string& answer : answers) {
        for (char c : answer) steps.emplace_back(std::in_place_index<0>, Key{uint8_t(c), 0, 0});
        steps.emplace_back(std::in_place_index<0>, kEnter);
    }
    script = new KeyScript(*new FakePortDriver, steps);
    KeepTheFilledForm();
}

std::vector<support::runtime::UnitInitialisation> Units() {
    std::vector<support::runtime::UnitInitialisation> units = app::StartUpUnits();
    units.push_back(StartTheSysop);
    return units;
}

std::vector<std::string> LogLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "no CR LF: " << line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Rows(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

const std::string kConfig = "1\r\n2\r\n3\r\n4\r\n5\r\nAPPLY.LOG\r\n7\r\n8\r\nThe Group\r\n10\r\n11\r\n";

class Membership : public testing::Test {
protected:
    Membership() { machine_.WriteFile("VARNOLL.CFG", kConfig); }
    ChildOutcome Run(std::vector<std::string> typed, std::vector<std::string> arguments = {}) {
        answers = std::move(typed);
        return RunInChild(machine_, Units(), app::MembershipApplication, arguments);
    }
    // The screen row of the door window's first row in the kept picture.
    size_t WindowTop() { return size_t(std::stoi(machine_.ReadFile("WINDOW.TXT"))); }
    TestMachine machine_;
};

std::vector<std::string> FullAnswers() {
    return {"Joe Caller", "Joseph Caller", "1 Main Street", "1234", "555-0100", "a member", "@CLS@ |05hi",
            std::string(56, 'r'), "12", "34", "The Board", "tt", "dd", "mm", "rr", "zz", "hh"};
}

TEST_F(Membership, AFilledFormReachesTheLogWhole) {
    machine_.WriteFile(kLog, "earlier application\r\n");
    ChildOutcome outcome = Run(FullAnswers());
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    std::vector<std::string> lines = LogLines(machine_.ReadFile(kLog));
    ASSERT_EQ(lines.size(), 1 + app::kLogSpacerLines + app::kLogEntryLines);
    EXPECT_EQ(lines[0], "earlier application");
    EXPECT_EQ(lines[1], " ");
    EXPECT_EQ(lines[2], " ");
    FormAnswers expected;
    std::copy_n(FullAnswers().begin(), expected.size(), expected.begin());
    std::vector<std::string> entry(lines.begin() + 3, lines.end());
    EXPECT_EQ(entry, ExpectedEntry(expected, "The Group"));
    // The closing banner is left on the screen.
    EXPECT_NE(outcome.output.find("the varnoll workshop"), std::string::npos) << outcome.output;
}

TEST_F(Membership, TheFormStandsAtItsRowsAndColumnsBelowTheStatusRows) {
    ASSERT_EQ(Run(FullAnswers()).status, 0);
    std::vector<std::string> rows = Rows(machine_.ReadFile("FORM.TXT"));
    const size_t kWindowTop = WindowTop();
    EXPECT_EQ(kWindowTop, 3u) << "the about page's two status rows stand above the door's window";
    EXPECT_NE(rows[0].find("Varnoll v1.o5 for Pc-Express v1.3o+"), std::string::npos) << rows[0];
    ASSERT_GE(rows.size(), kWindowTop + 20);
    EXPECT_EQ(rows[kWindowTop + 8], "        the apply for The Group");
    EXPECT_EQ(rows[kWindowTop + 10], "Handle: [Joe Caller" + std::string(18, ' ') + "] Realname: [Joseph Caller" + std::string(16, ' ') + "]");
    EXPECT_EQ(rows[kWindowTop + 14], "Name Some References: [" + std::string(56, 'r') + "]");
    EXPECT_EQ(rows[kWindowTop + 13], "Why Do You Wanna Become a Member?: [@CLS@ |05hi" + std::string(32, ' ') + "]");
    EXPECT_EQ(rows[kWindowTop + 15], "Years Modeming: [12]  Age: [34]");
    std::string attributes = machine_.ReadFile("ATTRS.TXT");
    ASSERT_EQ(attributes.size(), 25u * 80u);
    for (size_t i = 0; i < app::kFieldCount; ++i) {
        const app::FormField& field = app::kFormFields[i];
        size_t row = kWindowTop - 1 + field.row;
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[row - 1].substr(field.column - 1, FullAnswers()[i].size()), FullAnswers()[i]);
        // The finished answer and its bracket in dark grey.
        EXPECT_EQ(attributes[(row - 1) * 80 + field.column - 1], 0x08);
        EXPECT_EQ(attributes[(row - 1) * 80 + field.column - 2], 0x08);
    }
    // The prompts in light blue: "Handle: " and "Homephone: ".
    EXPECT_EQ(attributes[(kWindowTop + 10) * 80], 0x09);
    EXPECT_EQ(attributes[(kWindowTop + 11) * 80 + 55], 0x09);
}

TEST_F(Membership, EmptyAnswersEndRightAfterTheirLabels) {
    ASSERT_EQ(Run(std::vector<std::string>(app::kFieldCount, "")).status, 0);
    std::vector<std::string> lines = LogLines(machine_.ReadFile(kLog));
    ASSERT_EQ(lines.size(), app::kLogSpacerLines + app::kLogEntryLines);
    for (size_t index : {24, 25, 26, 27, 28, 31, 34, 37, 39, 40, 43, 48, 53})
        EXPECT_TRUE(lines[index].ends_with(": ") || lines[index] == "# ") << index << ": " << lines[index];
    EXPECT_EQ(lines[43], "#: ");
}

TEST_F(Membership, ErrorLevelsOfTheStart) {
    struct Case {
        std::vector<std::string> arguments;
        int level;
    };
    for (const Case& c : {Case{{"-?"}, 0}, Case{{"node1"}, 1}, Case{{"-N:3"}, 2}}) {
        ChildOutcome outcome = Run({}, c.arguments);
        EXPECT_EQ(outcome.status, c.level) << testing::PrintToString(c.arguments);
        EXPECT_FALSE(std::filesystem::exists(machine_.Drive() / kLog)) << "the log was touched";
    }
    ASSERT_EQ(Run(std::vector<std::string>(app::kFieldCount, ""), {"-Nx"}).status, 0);
    std::filesystem::remove(machine_.Drive() / "VARNOLL.CFG");
    ChildOutcome missing = Run({});
    EXPECT_EQ(missing.status, 104);
    EXPECT_EQ(missing.output, "\\VARNOLL.CFG not found");
}

TEST_F(Membership, AnEmptyGroupNameLeavesTheTitleRowBare) {
    machine_.WriteFile("VARNOLL.CFG", "1\r\n2\r\n3\r\n4\r\n5\r\nAPPLY.LOG\r\n");
    ASSERT_EQ(Run(std::vector<std::string>(app::kFieldCount, "")).status, 0);
    std::vector<std::string> rows = Rows(machine_.ReadFile("FORM.TXT"));
    const size_t kWindowTop = WindowTop();
    ASSERT_GT(rows.size(), kWindowTop + 8);
    EXPECT_EQ(rows[kWindowTop + 8], "        the apply for");
    EXPECT_EQ(LogLines(machine_.ReadFile(kLog))[22], "[HERE iS ANOTHER FOOL APPLYiNG FOR ]");
}

// The log's directory is missing: the application goes whole into a file of
// its own in the door's folder, and both the caller and the sysop are told.
TEST_F(Membership, AnApplicationTheLogCannotTakeIsSavedInAFileOfItsOwn) {
    machine_.WriteFile("VARNOLL.CFG", "1\r\n2\r\n3\r\n4\r\n5\r\nNODIR\\APPLY.LOG\r\n");
    const std::vector<std::string> typed = FullAnswers();
    ChildOutcome outcome = Run(typed);
    EXPECT_EQ(outcome.status, 0);
    std::vector<std::filesystem::path> own;
    for (const auto& entry : std::filesystem::directory_iterator(machine_.Drive()))
        if (entry.path().extension() == ".AP0") own.push_back(entry.path());
    ASSERT_EQ(own.size(), 1u) << "one file of its own, node 0";
    EXPECT_EQ(own[0].filename().string().size(), 12u) << own[0];
    FormAnswers expected;
    std::copy(typed.begin(), typed.end(), expected.begin());
    EXPECT_EQ(machine_.ReadFile(own[0].filename().string()), ExpectedEntryText(expected, ""));
    EXPECT_NE(outcome.output.find("Your application was saved for the sysop."), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("could not be written (error 3)"), std::string::npos) << outcome.output;
}

// A log no node will ever be able to write is not waited for as if another
// node held it: the application goes straight to a file of its own.
TEST_F(Membership, ALogThatCanNeverBeWrittenIsNotWaitedFor) {
    struct Case {
        std::string what;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"read-only", [](const std::filesystem::path& log) {
             std::ofstream(log) << "";
             std::filesystem::permissions(log, std::filesystem::perms::owner_read);
         }},
        {"a directory", [](const std::filesystem::path& log) { std::filesystem::create_directory(log); }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(machine_.Drive() / "APPLY.LOG");
        c.make(machine_.Drive() / "APPLY.LOG");
        ChildOutcome outcome = Run(FullAnswers());
        EXPECT_EQ(outcome.status, 0) << c.what;
        EXPECT_EQ(outcome.output.find("Saving your application, one moment..."), std::string::npos)
            << c.what << ": nobody holds it\n" << outcome.output;
        EXPECT_NE(outcome.output.find("could not be written (error 5)"), std::string::npos) << c.what << outcome.output;
        EXPECT_NE(outcome.output.find("Your application was saved for the sysop."), std::string::npos) << c.what;
    }
}

}  // namespace
