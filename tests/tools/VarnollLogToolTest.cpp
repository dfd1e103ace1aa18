// build/tools/varnoll-log as a sysop runs it on a log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/ExpectedLog.h"
#include "fixtures/Shell.h"

namespace {

const std::string kTool = VARNOLL_BINARY_DIR "/tools/varnoll-log";

struct ToolRun {
    int status = -1;
    std::string output;
};

ToolRun Check(const std::filesystem::path& log) {
    ToolRun run;
    FILE* pipe = popen((kTool + " check " + Quote(log.string()) + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class VarnollLogTool : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kTool)) GTEST_SKIP() << "the tool is not built at " << kTool;
        log_ = std::filesystem::temp_directory_path() / ("varnoll-log-tool-" + std::to_string(getpid()) + ".LOG");
    }
    void TearDown() override { std::filesystem::remove(log_); }
    void Write(const std::string& text) { std::ofstream(log_, std::ios::binary | std::ios::trunc) << text; }
    std::filesystem::path log_;
};

TEST_F(VarnollLogTool, CountsWholeApplicationsAndShowsWhereOneIsTorn) {
    const std::string entry = ExpectedEntryText(FormAnswers{"Joe"}, "The Group");
    Write(kExpectedSpacers + entry + kExpectedSpacers + entry.substr(0, 700));
    ToolRun torn = Check(log_);
    EXPECT_EQ(torn.status, 1);
    EXPECT_EQ(torn.output, log_.string() + ": 1 whole application, 1 torn\n"
                           "torn application at line 64 (byte " + std::to_string(2 * kExpectedSpacers.size() + entry.size()) +
                           "): 9 of 59 lines whole\n");
    Write(kExpectedSpacers + entry + kExpectedSpacers + entry);
    ToolRun whole = Check(log_);
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.output, log_.string() + ": 2 whole applications, 0 torn\n");
    std::filesystem::remove(log_);
    EXPECT_EQ(Check(log_).status, 2) << "a log that cannot be read";
}

}  // namespace
