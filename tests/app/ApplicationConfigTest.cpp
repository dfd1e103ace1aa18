#include "app/ApplicationConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/StartUp.h"
#include "fixtures/ChildProgram.h"
#include "fixtures/Shell.h"
#include "fixtures/TestMachine.h"

namespace {

using namespace app;

std::string Lines(int count, const std::string& end = "\r\n") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + end;
    return text;
}

class ConfigFile : public testing::Test {
protected:
    ConfigFile() { ResetApplicationConfig(); }
    ~ConfigFile() override { ResetApplicationConfig(); }
    TestMachine machine_;
};

TEST_F(ConfigFile, SettingsComeFromLinesSixAndNine) {
    struct Case {
        std::string file;
        std::string log;
        std::string group;
    };
    const std::string longLine(300, 'g');
    const Case cases[] = {
        {Lines(11), "line 6", "line 9"},
        {Lines(9), "line 6", "line 9"},
        {Lines(5), "", ""},
        {Lines(8) + "line 9", "line 6", "line 9"},                    // no line end after the last line
        {Lines(14), "line 6", "line 9"},                              // lines past the table are dropped
        {Lines(7) + "\x1a" + Lines(3), "line 6", ""},                 // Ctrl-Z ends the file
        {Lines(5) + longLine + "\r\n" + Lines(3), longLine.substr(0, 255), "line 3"},
        {Lines(5) + "  C:\\LOGS\\APPLY.LOG \r\n\r\n\r\n\r\n", "  C:\\LOGS\\APPLY.LOG ", ""},
    };
    for (const Case& c : cases) {
        ResetApplicationConfig();
        machine_.WriteFile("VARNOLL.CFG", c.file);
        ReadApplicationConfig();
        EXPECT_EQ(Config().LogFileName, c.log) << c.file;
        EXPECT_EQ(Config().GroupName, c.group) << c.file;
    }
    machine_.WriteFile("VARNOLL.CFG", Lines(14));
    ReadApplicationConfig();
    EXPECT_EQ(Config().ConfigLines[10], "line 11");
}

void ReadOnly() { ReadApplicationConfig(); }

TEST_F(ConfigFile, MissingFileEndsWithLevel104) {
    ChildOutcome outcome = RunInChild(machine_, StartUpUnits(), ReadOnly);
    EXPECT_EQ(outcome.status, kConfigMissingLevel);
    EXPECT_EQ(outcome.output, "\\VARNOLL.CFG not found");
}

// A headless door has no screen for the sysop to read: the built door says it
// on standard error too.
TEST(ConfigFileHeadless, AMissingFileIsNamedOnStandardError) {
    std::string door = VARNOLL_BINARY_DIR "/varnoll";
    if (!std::filesystem::exists(door)) GTEST_SKIP() << "the door is not built at " << door;
    std::string folder = (std::filesystem::temp_directory_path() / "varnoll-nocfg-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(folder.data()));
    std::string result = Shell("cd " + Quote(folder) + " && PC_CONSOLE=none PC_DRIVE_C=. " + Quote(door) +
                               " 2>&1 >/dev/null; echo status=$?");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(result, "\\VARNOLL.CFG not found\r\nstatus=104\n");
}

}  // namespace
