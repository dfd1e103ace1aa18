// build/varnoll-board --web with a caller in Debian's headless Chromium: the
// door's form drawn by the page's xterm.js, the answers typed as keys, the
// application in the log while a telnet caller is on the other node; a busy
// board and a call again. Screenshots are kept under the build.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/ApplicationLog.h"
#include "fixtures/Chromium.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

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
const std::string kStatus = "document.getElementById('status').dataset.state";
// The form is drawn once the cursor waits in its first field.
const std::string kFormDrawn = std::string(kScreen) + ".cursorY === 11 && " + kScreen + ".cursorX === 9";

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
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
        if (!browser_.Failure().empty()) GTEST_SKIP() << browser_.Failure();
    }
    void StartBoard(int nodes) {
        ASSERT_TRUE(board_.Start(nodes, {"--web", "127.0.0.1:0"}));
        ASSERT_NE(board_.WebPort(), 0) << "the start-up line names the web address";
        url_ = "http://127.0.0.1:" + std::to_string(board_.WebPort()) + "/";
    }

    RunningBoard board_;
    Chromium browser_;
    std::string url_;
};

TEST_F(BoardInABrowser, ACallerWithOnlyABrowserAppliesWhileATelnetCallerIsOnTheOtherNode) {
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    TelnetCaller telnet;
    ASSERT_TRUE(telnet.Connect(board_.Port()));
    ASSERT_TRUE(telnet.WaitFor("Handle: "));

    ASSERT_TRUE(browser_.Open(url_)) << browser_.Failure();
    ASSERT_TRUE(browser_.WaitUntil(kStatus + " === 'connected'")) << browser_.Evaluate(kStatus);
    ASSERT_TRUE(browser_.WaitUntil(kFormDrawn)) << browser_.Evaluate(kScreen).dump(1);
    json screen = browser_.Evaluate(kScreen);
    const std::string dot = "\u00B7";
    EXPECT_EQ(Row(screen, 10), "        the apply for the Varnoll Demo Board");
    EXPECT_EQ(Row(screen, 12), "Handle: [" + Repeat(dot, 28) + "] Realname: [" + Repeat(dot, 29) + "]");
    EXPECT_EQ(Row(screen, 17), "Years Modeming: [" + Repeat(dot, 2) + "]  Age: [" + Repeat(dot, 2) + "]");
    EXPECT_EQ(browser_.Evaluate("document.querySelectorAll('#terminal canvas').length > 0"), true)
        << "drawn by the WebGL renderer";

    // The browser's answers with letters beyond ASCII; the telnet caller's plain.
    std::vector<std::string> answers = kFormAnswers;
    answers[2] = "1 Main Straße";
    answers[16] = "hé";
    const std::vector<std::string>& telnetAnswers = kFormAnswers;
    browser_.Type("Joe Callerz");
    browser_.Press(Chromium::Special::Backspace);  // xterm.js sends DEL (7Fh)
    browser_.Press(Chromium::Special::Enter);
    telnet.Type(telnetAnswers[0] + "\r");
    for (size_t i = 1; i < answers.size(); ++i) {
        browser_.Type(answers[i]);
        browser_.Press(Chromium::Special::Enter);
        telnet.Type(telnetAnswers[i] + "\r");
        if (i == 2) {
            EXPECT_TRUE(browser_.WaitUntil(std::string(kScreen) + ".rows[12].includes('1 Main Straße')"))
                << "the caller's answers echoed";
            Keep(browser_.Screenshot(), "web-form.png");
        }
    }
    ASSERT_TRUE(browser_.WaitUntil(kStatus + " === 'ended'")) << browser_.Evaluate(kScreen).dump(1);
    EXPECT_TRUE(telnet.WaitForHangUp());
    Keep(browser_.Screenshot(), "web-ended.png");

    std::string ends = board_.LineWith("node ") + "\n" + board_.LineWith("node ");
    EXPECT_EQ(Count(ends, "error level 0 after"), 2u) << ends;
    std::string log = FileBytes(board_.DoorFolder() / "APPLY.LOG");
    EXPECT_EQ(Lines(log).size(), 2 * (app::kLogSpacerLines + app::kLogEntryLines)) << log;
    EXPECT_EQ(Count(log, "Handle   : Joe Caller\r\n"), 2u);
    EXPECT_EQ(Count(log, "Address  : 1 Main Stra\xE1" "e\r\n"), 1u) << "ß is E1h in CP437";
    EXPECT_EQ(Count(log, "HBD  : h\x82\r\n"), 1u) << "é is 82h in CP437";
    EXPECT_EQ(browser_.Problems(), std::vector<std::string>{}) << "no policy violation, no script error";
}

// A board for browsers alone: no telnet port is opened, and the page still calls.
TEST_F(BoardInABrowser, ABoardWithOnlyAWebAddressTakesBrowserCallers) {
    ASSERT_TRUE(board_.Start(1, {"--web", "127.0.0.1:0"}, RunningBoard::Telnet::None));
    ASSERT_EQ(board_.LinesSoFar().back().find("telnet"), std::string::npos) << board_.LinesSoFar().back();
    url_ = "http://127.0.0.1:" + std::to_string(board_.WebPort()) + "/";
    ASSERT_TRUE(browser_.Open(url_)) << browser_.Failure();
    ASSERT_TRUE(browser_.WaitUntil(kStatus + " === 'connected'")) << browser_.Evaluate(kStatus);
    EXPECT_TRUE(browser_.WaitUntil(kFormDrawn)) << browser_.Evaluate(kScreen).dump(1);
}

// DNS rebinding: a site's name made to point at the board's loopback address.
// The browser's page is that site's own, so Origin matches Host; the board
// answers the name with 421 and no call is opened.
TEST_F(BoardInABrowser, ASiteWhoseNamePointsAtTheBoardCannotOpenACall) {
    Chromium rebound({"--host-resolver-rules=MAP rebound.example 127.0.0.1"});
    if (!rebound.Failure().empty()) GTEST_SKIP() << rebound.Failure();
    ASSERT_NO_FATAL_FAILURE(StartBoard(1));
    std::string site = "http://rebound.example:" + std::to_string(board_.WebPort()) + "/";
    ASSERT_TRUE(rebound.Open(site)) << rebound.Failure();
    EXPECT_EQ(rebound.Evaluate("document.body.innerText.trim()"), "This board answers only to its own address");
    EXPECT_EQ(rebound.Evaluate("document.getElementById('terminal')"), nullptr) << "the board's page was not served";
    EXPECT_TRUE(board_.Doors().empty()) << "no door started";
}

TEST_F(BoardInABrowser, ABusyBoardSaysSoAndTheCallerCallsAgainOnceANodeIsFree) {
    ASSERT_NO_FATAL_FAILURE(StartBoard(1));
    TelnetCaller telnet;
    ASSERT_TRUE(telnet.Connect(board_.Port()));
    ASSERT_TRUE(telnet.WaitFor("Handle: "));

    ASSERT_TRUE(browser_.Open(url_)) << browser_.Failure();
    ASSERT_TRUE(browser_.WaitUntil(kStatus + " === 'busy'")) << browser_.Evaluate(kStatus);
    EXPECT_EQ(Row(browser_.Evaluate(kScreen), 1), "All nodes are busy, please call back later.");
    EXPECT_EQ(browser_.Evaluate("document.getElementById('reconnect').hidden"), false);
    EXPECT_NE(board_.LineWith("busy 127.0.0.1:"), "") << "the browser caller turned away is in the board's log";

    telnet.HangUp();
    EXPECT_NE(board_.LineWith("node 1 ").find("error level 99"), std::string::npos);
    browser_.Click("#reconnect");
    ASSERT_TRUE(browser_.WaitUntil(kStatus + " === 'connected'")) << browser_.Evaluate(kStatus);
    EXPECT_TRUE(browser_.WaitUntil(kFormDrawn)) << browser_.Evaluate(kScreen).dump(1);
    EXPECT_EQ(browser_.Evaluate("document.getElementById('reconnect').hidden"), true);

    // A paste larger than the board takes in one message goes in pieces.
    browser_.Paste(std::string(40'000, 'x'));
    EXPECT_TRUE(browser_.WaitUntil(std::string(kScreen) + ".rows[11].startsWith('Handle: [" + std::string(28, 'x') + "]')"))
        << browser_.Evaluate(kScreen).dump(1);
    EXPECT_EQ(browser_.Evaluate(kStatus), "connected");
}

}  // namespace
