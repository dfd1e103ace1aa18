// The board's page in Debian's headless Chromium: the door's form drawn by
// xterm.js, the answers typed as keys, the application in the log, and a
// screenshot kept under the build.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/ApplicationLog.h"
#include "fixtures/Chromium.h"
#include "fixtures/DemoDoor.h"
#include "fixtures/Shell.h"
#include "fixtures/WebBoard.h"

namespace {

using nlohmann::json;

// The terminal's 25 rows as text, and where its cursor is (0-based).
const char* const kScreen = R"(
    (() => {
        const buffer = boardTerminal.buffer.active;
        const rows = [];
        for (let y = 0; y < boardTerminal.rows; ++y) rows.push(buffer.getLine(buffer.viewportY + y).translateToString(true));
        return { rows, cursorX: buffer.cursorX, cursorY: buffer.cursorY };
    })())";
const char* const kStatus = "document.getElementById('status').dataset.state";

std::string Row(const json& screen, int row) {
    std::string text = screen["rows"][row - 1].get<std::string>();
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

void Keep(const std::string& png, const std::string& name) {
    std::ofstream(TestOutputDirectory() / name, std::ios::binary) << png;
}

class BoardInABrowser : public testing::Test {
protected:
    void SetUp() override {
        if (!folder_.Failure().empty()) GTEST_SKIP() << folder_.Failure();
        if (!browser_.Failure().empty()) GTEST_SKIP() << browser_.Failure();
        ASSERT_EQ(board_.Failure(), "");
        url_ = "http://127.0.0.1:" + std::to_string(board_.Port()) + "/";
    }

    DemoFolder folder_;
    DoorDesk desk_{folder_};
    WebBoard board_{desk_};
    Chromium browser_;
    std::string url_;
};

TEST_F(BoardInABrowser, ACallerWithOnlyABrowserApplies) {
    ASSERT_TRUE(browser_.Open(url_)) << browser_.Failure();
    ASSERT_TRUE(browser_.WaitUntil(std::string(kStatus) + " === 'connected'")) << browser_.Evaluate(kStatus);
    // The form is drawn once the cursor waits in its first field.
    ASSERT_TRUE(browser_.WaitUntil(std::string(kScreen) + ".cursorY === 11 && " + kScreen + ".cursorX === 9"))
        << browser_.Evaluate(kScreen).dump(1);
    json screen = browser_.Evaluate(kScreen);
    const std::string dot = "\u00B7";
    EXPECT_EQ(Row(screen, 10), "        the apply for the Varnoll Demo Board");
    EXPECT_EQ(Row(screen, 12), "Handle: [" + Repeat(dot, 28) + "] Realname: [" + Repeat(dot, 29) + "]");
    EXPECT_EQ(Row(screen, 17), "Years Modeming: [" + Repeat(dot, 2) + "]  Age: [" + Repeat(dot, 2) + "]");
    EXPECT_EQ(browser_.Evaluate("document.querySelectorAll('#terminal canvas').length > 0"), true)
        << "drawn by the WebGL renderer";

    const std::vector<std::string> answers{"Joe Caller", "Joseph Caller", "1 Main Straße", "1234", "555-0100",
                                           "a member",   "to apply",      "Ann, Bob",      "12",   "34",
                                           "The Board",  "tt",            "dd",            "mm",   "rr",
                                           "zz",         "hé"};
    for (size_t i = 0; i < answers.size(); ++i) {
        browser_.Type(answers[i]);
        browser_.PressEnter();
        if (i == 2) {
            EXPECT_TRUE(browser_.WaitUntil(std::string(kScreen) + ".rows[12].includes('1 Main Straße')"))
                << "the caller's answers echoed";
            Keep(browser_.Screenshot(), "web-form.png");
        }
    }
    ASSERT_TRUE(browser_.WaitUntil(std::string(kStatus) + " === 'ended'")) << browser_.Evaluate(kScreen).dump(1);
    EXPECT_EQ(desk_.WaitForDoorExit(), 0);
    Keep(browser_.Screenshot(), "web-ended.png");
    EXPECT_EQ(browser_.Evaluate("document.getElementById('reconnect').hidden"), false) << "the caller may call again";

    std::vector<std::string> log = Lines(folder_.ApplicationLog());
    ASSERT_EQ(log.size(), app::kLogSpacerLines + app::kLogEntryLines);
    EXPECT_EQ(log[24], "Handle   : Joe Caller");
    EXPECT_EQ(log[26], "Address  : 1 Main Stra\xE1" "e");
    EXPECT_EQ(log[53], "HBD  : h\x82");
    EXPECT_EQ(browser_.Problems(), std::vector<std::string>{}) << "no policy violation, no script error";
}

}  // namespace
