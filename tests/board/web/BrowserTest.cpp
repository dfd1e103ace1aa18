// build/varnoll-board --web with a caller in Debian's headless Chromium: the
// door's form drawn by the page's xterm.js, the answers typed as keys, the
// application in the log while a telnet caller is on the other node; a busy
// board and a call again; the page on screens from a small phone to 4K, and a
// caller applying from a phone with the touch screen's keys. Screenshots are
// kept under the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/ApplicationLog.h"
#include "fixtures/BoardPage.h"
#include "fixtures/Chromium.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"

namespace {

using nlohmann::json;

std::string Row(const json& screen, int row) {
    std::string text = screen["rows"][row - 1].get<std::string>();
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

// Where the page's parts are on its screen: the terminal's 80x25 grid and its
// frame, the key row and the status line, in CSS pixels.
const char* const kLayout = R"(
    (() => {
        const box = (element) => {
            const r = element.getBoundingClientRect();
            return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
        };
        const terminal = document.getElementById('terminal');
        const keys = document.getElementById('keys');
        const root = document.documentElement;
        return {
            innerWidth, innerHeight, scale: devicePixelRatio,
            scrollWidth: root.scrollWidth, scrollHeight: root.scrollHeight,
            grid: box(terminal.querySelector('.xterm-screen')),
            terminal: box(terminal),
            bar: box(document.getElementById('bar')),
            keys: keys.hidden ? null : box(keys),
            status: box(document.getElementById('status')),
            reconnect: document.getElementById('reconnect').hidden ? null : box(document.getElementById('reconnect')),
            canvases: terminal.querySelectorAll('canvas').length,
        };
    })())";

bool Inside(const json& box, const json& layout) {
    constexpr double kRounding = 0.5;  // boxes are in fractions of a CSS pixel
    return box["left"].get<double>() >= -kRounding && box["top"].get<double>() >= -kRounding &&
           box["right"].get<double>() <= layout["innerWidth"].get<double>() + kRounding &&
           box["bottom"].get<double>() <= layout["innerHeight"].get<double>() + kRounding;
}

// The terminal fills the window across or down, whichever binds, but for a
// margin: xterm.js makes a cell whole device pixels wide and a row whole CSS
// pixels high, and one more for each column or each row would not fit.
bool Fills(const json& layout) {
    constexpr double kMargins = 32;  // both sides together
    double devicePixel = 1 / layout["scale"].get<double>();
    const json& terminal = layout["terminal"];
    double bottom = layout["bar"]["bottom"].get<double>();
    if (!layout["keys"].is_null()) bottom = std::max(bottom, layout["keys"]["bottom"].get<double>());
    double spareWidth = layout["innerWidth"].get<double>() - terminal["width"].get<double>();
    double spareHeight = layout["innerHeight"].get<double>() - (bottom - terminal["top"].get<double>());
    return spareWidth < 80 * devicePixel + kMargins || spareHeight < 25 + kMargins;
}

struct NamedScreen {
    const char* name;
    Chromium::Screen screen;
};

constexpr Chromium::Screen kSmallPhone{320, 568, 2, true};
constexpr Chromium::Screen kPhone{390, 844, 3, true};
constexpr Chromium::Screen kPhoneTurned{844, 390, 3, true};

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
    ASSERT_TRUE(browser_.WaitUntil(kPageStatus + " === 'connected'")) << browser_.Evaluate(kPageStatus);
    ASSERT_TRUE(browser_.WaitUntil(kFormDrawn)) << browser_.Evaluate(kPageScreen).dump(1);
    json screen = browser_.Evaluate(kPageScreen);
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
            EXPECT_TRUE(browser_.WaitUntil(std::string(kPageScreen) + ".rows[12].includes('1 Main Straße')"))
                << "the caller's answers echoed";
            KeepScreenshot(browser_.Screenshot(), "web-form.png");
        }
    }
    ASSERT_TRUE(browser_.WaitUntil(kPageStatus + " === 'ended'")) << browser_.Evaluate(kPageScreen).dump(1);
    EXPECT_TRUE(telnet.WaitForHangUp());
    KeepScreenshot(browser_.Screenshot(), "web-ended.png");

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
    ASSERT_TRUE(browser_.WaitUntil(kPageStatus + " === 'connected'")) << browser_.Evaluate(kPageStatus);
    EXPECT_TRUE(browser_.WaitUntil(kFormDrawn)) << browser_.Evaluate(kPageScreen).dump(1);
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
    ASSERT_TRUE(browser_.WaitUntil(kPageStatus + " === 'busy'")) << browser_.Evaluate(kPageStatus);
    EXPECT_EQ(Row(browser_.Evaluate(kPageScreen), 1), "All nodes are busy, please call back later.");
    EXPECT_EQ(browser_.Evaluate("document.getElementById('reconnect').hidden"), false);
    EXPECT_NE(board_.LineWith("busy 127.0.0.1:"), "") << "the browser caller turned away is in the board's log";

    telnet.HangUp();
    EXPECT_NE(board_.LineWith("node 1 ").find("error level 99"), std::string::npos);
    browser_.Click("#reconnect");
    ASSERT_TRUE(browser_.WaitUntil(kPageStatus + " === 'connected'")) << browser_.Evaluate(kPageStatus);
    EXPECT_TRUE(browser_.WaitUntil(kFormDrawn)) << browser_.Evaluate(kPageScreen).dump(1);
    EXPECT_EQ(browser_.Evaluate("document.getElementById('reconnect').hidden"), true);

    // A paste larger than the board takes in one message goes in pieces.
    browser_.Paste(std::string(40'000, 'x'));
    EXPECT_TRUE(browser_.WaitUntil(std::string(kPageScreen) + ".rows[11].startsWith('Handle: [" + std::string(28, 'x') + "]')"))
        << browser_.Evaluate(kPageScreen).dump(1);
    EXPECT_EQ(browser_.Evaluate(kPageStatus), "connected");
}

}  // namespace

namespace {

class PageOnScreens : public BoardInABrowser {
protected:
    // The page on `screen` once it has fitted itself: the whole grid and the
    // status line inside the window, no scrollbars, the grid as large as its
    // room allows, drawn by WebGL; the key row shown on touch screens only.
    void ExpectFitted(const NamedScreen& shown) {
        SCOPED_TRACE(shown.name);
        ASSERT_TRUE(browser_.Show(shown.screen)) << browser_.Failure();
        auto fitted = [&] {
            json layout = browser_.Evaluate(kLayout);
            return layout["innerWidth"] == shown.screen.width && Inside(layout["grid"], layout) && Fills(layout);
        };
        bool settled = fitted();
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !settled && std::chrono::steady_clock::now() < deadline; settled = fitted())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        json layout = browser_.Evaluate(kLayout);
        EXPECT_TRUE(settled) << layout.dump(1);
        EXPECT_LE(layout["scrollWidth"], layout["innerWidth"]) << "no scrollbar across";
        EXPECT_LE(layout["scrollHeight"], layout["innerHeight"]) << "no scrollbar down";
        EXPECT_TRUE(Inside(layout["status"], layout)) << layout.dump(1);
        if (!layout["reconnect"].is_null()) {
            EXPECT_TRUE(Inside(layout["reconnect"], layout)) << layout.dump(1);
        }
        EXPECT_EQ(layout["keys"].is_null(), !shown.screen.mobile) << layout.dump(1);
        if (!layout["keys"].is_null()) {
            EXPECT_TRUE(Inside(layout["keys"], layout)) << layout.dump(1);
        }
        EXPECT_GT(layout["canvases"], 0) << "drawn by the WebGL renderer";
    }

    // The full blocks of DrawBlocks's second row as the WebGL renderer drew
    // them: every device pixel of the twenty cells lit, no seam between them.
    // Read in the frame xterm.js draws in, before the buffer is handed on. A
    // renderer still taking a new size may skip that frame on a loaded
    // machine, so a few frames are tried; a seam shows in every one.
    void ExpectSolidBlocks() {
        json unlit = browser_.Evaluate(R"(new Promise((done) => {
            const read = (tries) => {
                boardTerminal.refresh(0, boardTerminal.rows - 1);
                requestAnimationFrame(() => {
                    // The renderer's canvas is the one with a WebGL context; the others have 2D ones.
                    const canvas = [...document.querySelectorAll('#terminal canvas')].find((c) => c.getContext('webgl2'));
                    const gl = canvas.getContext('webgl2');
                    const cellWidth = canvas.width / 80, cellHeight = canvas.height / 25;
                    const width = 20 * cellWidth, height = cellHeight;
                    const pixels = new Uint8Array(width * height * 4);
                    gl.readPixels(cellWidth, canvas.height - 23 * cellHeight, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
                    let unlit = 0;
                    for (let i = 0; i < pixels.length; i += 4) if (pixels[i] < 0xA0) ++unlit;
                    if (unlit > 0 && tries > 1) read(tries - 1);
                    else done({ unlit, cellWidth, cellHeight });
                });
            };
            read(5);
        }))");
        EXPECT_EQ(unlit["unlit"], 0) << unlit.dump();
        EXPECT_EQ(unlit["cellWidth"].get<double>(), std::floor(unlit["cellWidth"].get<double>())) << "whole pixels";
    }

    // Box and block glyphs over the form's lower rows, to see their seams in
    // the screenshots: they are the page's own renderer at the screen's size.
    void DrawBlocks() {
        browser_.Evaluate(R"(boardTerminal.write('\x1b7\x1b[22;1H' +
            '\u2554' + '\u2550'.repeat(78) + '\u2557\r\n' +
            '\u2551' + '\u2588'.repeat(20) + '\u2591'.repeat(19) + '\u2592'.repeat(19) + '\u2593'.repeat(20) + '\u2551\r\n' +
            '\u255A' + '\u2580\u2584'.repeat(39) + '\u255D\x1b8'))");
    }
};

TEST_F(PageOnScreens, TheFormFitsEveryWindowFromAPhoneTo4KAndAgainWhenItIsResizedOrTurned) {
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    const std::vector<NamedScreen> desktops{
        {"640x480", {640, 480}},           {"1280x800", {1280, 800}},   {"1920x1080", {1920, 1080}},
        {"3840x2160", {3840, 2160}},       {"odd-1001x757", {1001, 757}}, {"odd-1366x683-scale-1.25", {1366, 683, 1.25}},
    };
    const std::vector<NamedScreen> phones{
        {"phone-320x568", kSmallPhone}, {"phone-390x844", kPhone}, {"phone-844x390", kPhoneTurned},
        {"phone-odd-411x731-scale-2.625", {411, 731, 2.625, true}},
    };
    // One page for each kind of screen, on a node of its own: the emulation of a
    // touch screen is fixed when the page opens.
    for (const std::vector<NamedScreen>* screens : {&desktops, &phones}) {
        ASSERT_TRUE(browser_.Open(url_, &screens->front().screen)) << browser_.Failure();
        ASSERT_TRUE(browser_.WaitUntil(kFormDrawn)) << browser_.Evaluate(kPageScreen).dump(1);
        DrawBlocks();
        for (const NamedScreen& shown : *screens) {
            ASSERT_NO_FATAL_FAILURE(ExpectFitted(shown));
            ExpectSolidBlocks();
            KeepScreenshot(browser_.Screenshot(), std::string("web-") + shown.name + ".png");
        }
    }
    EXPECT_EQ(browser_.Problems(), std::vector<std::string>{}) << "no policy violation, no script error";
}

// The status line and Call again at the narrowest and the widest, once the call ended.
TEST_F(PageOnScreens, CallAgainStaysOnTheScreenAtEverySize) {
    ASSERT_NO_FATAL_FAILURE(StartBoard(1));
    ASSERT_TRUE(browser_.Open(url_, &kSmallPhone)) << browser_.Failure();
    ASSERT_TRUE(browser_.WaitUntil(kFormDrawn)) << browser_.Evaluate(kPageScreen).dump(1);
    for (const std::string& answer : kFormAnswers) {
        browser_.Paste(answer);
        browser_.Press(Chromium::Special::Enter);
    }
    ASSERT_TRUE(browser_.WaitUntil(kPageStatus + " === 'ended'")) << browser_.Evaluate(kPageScreen).dump(1);
    for (const NamedScreen& shown : std::vector<NamedScreen>{
             {"phone-320x568", kSmallPhone}, {"phone-844x390", kPhoneTurned}, {"3840x2160", {3840, 2160}}}) {
        ASSERT_NO_FATAL_FAILURE(ExpectFitted(shown));
        KeepScreenshot(browser_.Screenshot(), std::string("web-ended-") + shown.name + ".png");
    }
    ASSERT_NO_FATAL_FAILURE(ExpectFitted({"phone-320x568", kSmallPhone}));
    browser_.Tap("#reconnect");
    EXPECT_TRUE(browser_.WaitUntil(kFormDrawn)) << "a tap on Call again calls again";
}

const std::string kTerminalFocused = "document.activeElement === boardTerminal.textarea";

// A caller on a phone: a tap opens the soft keyboard (the terminal's text
// area takes the focus), answers come as a soft keyboard commits them, and
// the row's keys correct and end each field; the phone turns halfway.
TEST_F(PageOnScreens, ACallerAppliesFromAPhoneWithTheTouchScreensKeys) {
    ASSERT_NO_FATAL_FAILURE(StartBoard(1));
    ASSERT_TRUE(browser_.Open(url_, &kPhone)) << browser_.Failure();
    ASSERT_TRUE(browser_.WaitUntil(kFormDrawn)) << browser_.Evaluate(kPageScreen).dump(1);
    browser_.Evaluate("document.activeElement.blur()");
    browser_.Tap("#terminal");
    ASSERT_TRUE(browser_.WaitUntil(kTerminalFocused)) << "a tap on the terminal opens the soft keyboard";

    auto tap = [&](const char* key) { browser_.Tap(std::string("#keys [data-key='") + key + "']"); };
    // "Joe Callxr": two Left, the x typed over, End; Tab is no key of the form's.
    browser_.Paste("Joe Callxr");
    tap("left");
    tap("left");
    browser_.Paste("e");
    tap("end");
    tap("tab");
    tap("enter");
    // "Joseph Callerr": one Backspace.
    browser_.Paste("Joseph Callerr");
    tap("backspace");
    tap("enter");
    // "X Main Street": Home, and the number typed over the X.
    browser_.Paste("X Main Street");
    tap("home");
    browser_.Paste("1");
    tap("end");
    tap("enter");
    EXPECT_TRUE(browser_.WaitUntil(std::string(kPageScreen) + ".rows[12].includes('1 Main Street')"))
        << browser_.Evaluate(kPageScreen).dump(1);
    EXPECT_TRUE(browser_.Evaluate(kTerminalFocused)) << "the row's keys leave the soft keyboard open";
    KeepScreenshot(browser_.Screenshot(), "web-phone-form.png");

    for (size_t i = 3; i < kFormAnswers.size(); ++i) {
        if (i == 9) {
            ASSERT_TRUE(browser_.Show(kPhoneTurned)) << browser_.Failure();
            KeepScreenshot(browser_.Screenshot(), "web-phone-form-turned.png");
        }
        browser_.Paste(kFormAnswers[i]);
        tap("enter");
    }
    ASSERT_TRUE(browser_.WaitUntil(kPageStatus + " === 'ended'")) << browser_.Evaluate(kPageScreen).dump(1);
    EXPECT_NE(board_.LineWith("node 1 ").find("error level 0"), std::string::npos);
    FormAnswers answers;
    std::copy(kFormAnswers.begin(), kFormAnswers.end(), answers.begin());
    std::string log = FileBytes(board_.DoorFolder() / "APPLY.LOG");
    LogWalk walk = WalkLog(log, "", {ExpectedEntryText(answers, "the Varnoll Demo Board")});
    EXPECT_EQ(walk.fault, "") << log;
    EXPECT_EQ(walk.times, std::vector<int>{1}) << "the application whole, once";
    EXPECT_EQ(browser_.Problems(), std::vector<std::string>{}) << "no policy violation, no script error";
}

// What each key of the row hands the terminal to send, against the door's key
// decoder's sequences: the cursor keys after CSI, or SS3 once the door's side
// sets the application cursor mode.
TEST_F(PageOnScreens, TheTouchScreensKeysSendWhatTheDoorDecodes) {
    ASSERT_NO_FATAL_FAILURE(StartBoard(1));
    ASSERT_TRUE(browser_.Open(url_, &kSmallPhone)) << browser_.Failure();
    ASSERT_TRUE(browser_.WaitUntil(kPageStatus + " === 'connected'")) << browser_.Evaluate(kPageStatus);
    browser_.Evaluate("window.sent = []; boardTerminal.onData((data) => sent.push(data))");
    struct Case {
        const char* key;
        const char* normal;
        const char* application;
    };
    const Case cases[] = {
        {"escape", "\x1b", "\x1b"},       {"tab", "\t", "\t"},           {"backspace", "\x7f", "\x7f"},
        {"enter", "\r", "\r"},            {"up", "\x1b[A", "\x1bOA"},    {"down", "\x1b[B", "\x1bOB"},
        {"right", "\x1b[C", "\x1bOC"},    {"left", "\x1b[D", "\x1bOD"},  {"home", "\x1b[H", "\x1bOH"},
        {"end", "\x1b[F", "\x1bOF"},
    };
    for (bool application : {false, true}) {
        browser_.Evaluate(std::string("boardTerminal.write('\\x1b[?1") + (application ? "h" : "l") + "'); sent = []");
        ASSERT_TRUE(browser_.WaitUntil(std::string("boardTerminal.modes.applicationCursorKeysMode === ") +
                                       (application ? "true" : "false")));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            browser_.Evaluate("sent = []");
            browser_.Tap(std::string("#keys [data-key='") + c.key + "']");
            EXPECT_EQ(browser_.Evaluate("sent"), json::array({application ? c.application : c.normal}));
        }
    }
}

}  // namespace
