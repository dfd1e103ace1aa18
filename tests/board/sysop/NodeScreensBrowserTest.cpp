// The sysop's nodes in Debian's headless Chromium: build/varnoll-board with
// --sysop and two telnet callers of the test on its nodes. The sysop logs in
// and sees both doors' screens drawn; opens one, raises the caller's level
// with the page's key and with the real keyboard, chats with the caller,
// gives the node back, and sees its screen close when the call ends. The
// WebSocket of a node refuses another site's page, a browser without the
// session and a node without a caller, and closes at the logout.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/sysop/SysopSite.h"
#include "fixtures/Chromium.h"
#include "fixtures/NodeFields.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"
#include "fixtures/WebSocketCaller.h"

namespace {

constexpr const char* kPassword = "correct horse battery";
constexpr const char* kSysopOn = "sysop on http://127.0.0.1:";
// The colour the board's node files give the sysop's side of a chat.
constexpr const char* kSysopColour = "\x1b[0;1;33m";
constexpr uint16_t kPolicyViolation = 1008;

std::string Tile(int node) { return ".node-screen[data-node='" + std::to_string(node) + "']"; }
std::string Screen(int node) { return "document.querySelector(" + nlohmann::json(Tile(node)).dump() + ")"; }

std::string ScreenText(int node) { return "(" + Screen(node) + "?.querySelector('canvas').textContent ?? '')"; }

std::string Shows(int node, const std::string& text) {
    return ScreenText(node) + ".includes(" + nlohmann::json(text).dump() + ")";
}

// How many colours the node's canvas holds: a screen drawn has the form's
// several, an empty canvas one.
std::string ColoursDrawn(int node) {
    return "(() => { const canvas = " + Screen(node) +
           ".querySelector('canvas'); const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, "
           "canvas.height).data; const seen = new Set(); for (let i = 0; i < data.length; i += 4) seen.add((data[i] << "
           "16) | (data[i + 1] << 8) | data[i + 2]); return seen.size; })()";
}

class SysopNodes : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
        if (Shell("command -v curl").empty()) GTEST_SKIP() << "curl is not installed";
        std::string set = Shell("printf '%s\\n%s\\n' " + Quote(kPassword) + " " + Quote(kPassword) + " | " +
                                Quote(VARNOLL_BINARY_DIR "/varnoll-board") + " passwd --door " +
                                Quote(board_.DoorFolder().string()) + " 2>&1");
        ASSERT_NE(set.find("password is set"), std::string::npos) << set;
        // DOS cuts CHATSTART to eight letters, as a board's display file is named.
        std::ofstream(board_.DoorFolder() / "CHATSTAR.ASC") << "Chat with the sysop begins\r\n";
        std::ofstream(board_.DoorFolder() / "CHATEND.ASC") << "\x1b[0mChat over\r\n";
        ASSERT_TRUE(board_.Start(2, {"--sysop", "127.0.0.1:0"}));
        size_t at = board_.StartLine().find(kSysopOn);
        ASSERT_NE(at, std::string::npos) << board_.StartLine();
        port_ = std::stoi(board_.StartLine().substr(at + std::string(kSysopOn).size()));
        origin_ = "http://127.0.0.1:" + std::to_string(port_);
        ASSERT_TRUE(first_.ConnectToForm(board_.Port()));
        ASSERT_TRUE(second_.ConnectToForm(board_.Port()));
    }

    struct Login {
        std::string cookie, token;
    };
    // A login as the page makes it: the session's cookie and its forgery token.
    Login LogIn() {
        std::string answer = Shell("curl -s -i -X POST -H " + Quote("Origin: " + origin_) +
                                   " -H 'Content-Type: application/json' --data " +
                                   Quote(nlohmann::json{{"password", kPassword}}.dump()) + " " + origin_ + "/login");
        Login login;
        for (const std::string& line : Lines(answer))
            if (line.rfind("Set-Cookie: ", 0) == 0) login.cookie = line.substr(12, line.find(';') - 12);
        nlohmann::json body = nlohmann::json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
        if (body.is_object()) login.token = body.value("token", "");
        return login;
    }
    void LogOut(const Login& login) {
        Shell("curl -s -X POST -H " + Quote("Origin: " + origin_) + " -H " + Quote("Cookie: " + login.cookie) +
              " -H " + Quote("X-Sysop-Token: " + login.token) + " " + origin_ + "/logout");
    }

    RunningBoard board_;
    TelnetCaller first_, second_;
    int port_ = 0;
    std::string origin_;
};

TEST_F(SysopNodes, TheSysopWatchesBothNodesAndTakesOneOver) {
    Chromium browser;
    if (!browser.Failure().empty()) GTEST_SKIP() << browser.Failure();
    first_.Type("Jo");
    second_.Type("Ann");
    ASSERT_TRUE(browser.Open(origin_ + "/")) << browser.Failure();
    ASSERT_TRUE(browser.WaitUntil("!document.getElementById('login').hidden"));
    browser.Evaluate("document.getElementById('password').value = " + nlohmann::json(kPassword).dump());
    browser.Click("#login-button");
    ASSERT_TRUE(browser.WaitUntil(Shows(1, "Handle: [Jo") + " && " + Shows(2, "Handle: [Ann")))
        << browser.Evaluate(ScreenText(1)) << browser.Problems().size();
    EXPECT_GT(browser.Evaluate(ColoursDrawn(1)).get<int>(), 2);
    EXPECT_EQ(browser.Evaluate(Screen(1) + ".querySelector('canvas').width").get<int>(), 80 * 8);
    std::string caption = browser.Evaluate(Screen(1) + ".querySelector('figcaption').textContent");
    EXPECT_NE(caption.find("Node 1: "), std::string::npos) << caption;
    EXPECT_NE(caption.find("telnet"), std::string::npos) << caption;
    EXPECT_NE(caption.find("127.0.0.1"), std::string::npos) << caption;
    std::ofstream(TestOutputDirectory() / "sysop-nodes.png", std::ios::binary) << browser.Screenshot();

    // Open node 1: the page's F2 shows the level, its Shift+PgUp raises it,
    // and so does the keyboard's.
    browser.Click(Tile(1) + " canvas");
    ASSERT_TRUE(browser.WaitUntil(Screen(1) + ".classList.contains('open') && !" + Screen(2) + ".checkVisibility()"));
    int level = std::stoi(NodeFileField(board_, 1, "SecurityLevel"));
    browser.Click("#node-keys [data-key='F2']");
    ASSERT_TRUE(browser.WaitUntil(Shows(1, LevelOnStatusRow(level)))) << browser.Evaluate(ScreenText(1));
    browser.Click("#node-keys [data-key='Shift+PgUp']");
    ASSERT_TRUE(browser.WaitUntil(Shows(1, LevelOnStatusRow(level + 5)))) << browser.Evaluate(ScreenText(1));
    browser.Press("PageUp", "PageUp", 33, Chromium::kShift);
    ASSERT_TRUE(browser.WaitUntil(Shows(1, LevelOnStatusRow(level + 10)))) << browser.Evaluate(ScreenText(1));
    std::ofstream(TestOutputDirectory() / "sysop-node-open.png", std::ios::binary) << browser.Screenshot();

    // Alt-C from the keyboard: what the sysop types reaches the caller; Esc ends the chat.
    browser.Press("c", "KeyC", 67, Chromium::kAlt);
    ASSERT_TRUE(first_.WaitFor("Chat with the sysop begins")) << browser.Evaluate(ScreenText(1));
    browser.Type("hello");
    ASSERT_TRUE(first_.WaitFor(std::string(kSysopColour) + "o")) << first_.Screen();
    EXPECT_TRUE(browser.WaitUntil(Shows(1, "hello"))) << browser.Evaluate(ScreenText(1));
    std::ofstream(TestOutputDirectory() / "sysop-node-chat.png", std::ios::binary) << browser.Screenshot();
    browser.Press("Escape", "Escape", 27, 0);
    ASSERT_TRUE(first_.WaitFor("Chat over"));

    // Shift+End's 43 or 50 rows are drawn as the picture has them, then 25 again.
    const std::string canvasRows = Screen(1) + ".querySelector('canvas').height / 24";
    browser.Click("#node-keys [data-key='Shift+End']");
    ASSERT_TRUE(browser.WaitUntil(canvasRows + " > 25")) << browser.Evaluate(canvasRows);
    int rows = browser.Evaluate(canvasRows).get<int>();
    EXPECT_TRUE(rows == 43 || rows == 50) << rows;
    EXPECT_EQ(browser.Evaluate(ScreenText(1) + ".split('\\n').length").get<int>(), rows);
    for (int presses = 0; presses < 2 && browser.Evaluate(canvasRows).get<int>() != 25; ++presses) {
        int shown = browser.Evaluate(canvasRows).get<int>();
        browser.Click("#node-keys [data-key='Shift+End']");
        browser.WaitUntil(canvasRows + " !== " + std::to_string(shown));
    }
    ASSERT_EQ(browser.Evaluate(canvasRows).get<int>(), 25);

    // Given back, with Ctrl-] and with the button: the keys stay in the page,
    // and every node shows again.
    const std::string givenBack = "!" + Screen(1) + ".classList.contains('open') && " + Screen(2) + ".checkVisibility()";
    browser.Press("]", "BracketRight", 221, Chromium::kCtrl);
    ASSERT_TRUE(browser.WaitUntil(givenBack));
    browser.Click(Tile(1) + " canvas");
    ASSERT_TRUE(browser.WaitUntil(Screen(1) + ".classList.contains('open')"));
    browser.Click("#node-leave");
    ASSERT_TRUE(browser.WaitUntil(givenBack));
    size_t before = first_.Screen().size();
    browser.Type("Z");
    first_.Type("K");
    ASSERT_TRUE(first_.WaitFor("K"));
    EXPECT_EQ(first_.Screen().find("Z", before), std::string::npos) << "no key after the node was given back";

    // The call ends: its screen says so and goes at the next refresh; the
    // level raised is in the node file the door wrote back.
    first_.HangUp();
    ASSERT_TRUE(browser.WaitUntil(Screen(1) + "?.dataset.state === 'ended' || !" + Screen(1)));
    ASSERT_TRUE(browser.WaitUntil("!" + Screen(1)));
    EXPECT_TRUE(browser.Evaluate(Shows(2, "Handle: [Ann")).get<bool>());
    board_.LineWith("node 1 ");
    EXPECT_EQ(NodeFileField(board_, 1, "SecurityLevel"), std::to_string(level + 10));
    for (const std::string& problem : browser.Problems()) ADD_FAILURE() << problem;
}

TEST_F(SysopNodes, ANodesWebSocketIsTheSysopsPagesAlone) {
    Login login = LogIn();
    ASSERT_FALSE(login.cookie.empty());
    ASSERT_FALSE(login.token.empty());
    const std::string& cookie = login.cookie;
    struct Case {
        const char* why;
        std::string origin, cookie, target;
        bool opens;
    };
    const Case cases[] = {
        {"the sysop's page", origin_, cookie, "/node/1", true},
        {"another site's page", "http://example.com", cookie, "/node/1", false},
        {"another port's page", "http://127.0.0.1:1", cookie, "/node/1", false},
        {"no session", origin_, "", "/node/1", false},
        {"a session made up", origin_, "varnoll_sysop=0123456789abcdef", "/node/1", false},
        {"no such node", origin_, cookie, "/node/3", false},
        {"no such path", origin_, cookie, "/line", false},
    };
    for (const Case& test : cases) {
        WebSocketCaller viewer;
        if (!test.cookie.empty()) viewer.AddHeader("Cookie", test.cookie);
        EXPECT_EQ(viewer.Connect(port_, test.origin, "127.0.0.1", test.target), test.opens) << test.why;
        if (test.opens) {
            EXPECT_TRUE(viewer.WaitFor("Handle: [")) << test.why;
        }
    }

    // A screen open at the logout closes, though its node's screen does not change.
    WebSocketCaller viewer;
    viewer.AddHeader("Cookie", cookie);
    ASSERT_TRUE(viewer.Connect(port_, origin_, "127.0.0.1", "/node/1"));
    ASSERT_TRUE(viewer.WaitFor("Handle: ["));
    LogOut(login);
    ASSERT_EQ(viewer.WaitForClose(), kPolicyViolation);
    EXPECT_EQ(viewer.CloseReason(), "the sysop's session has ended");
    WebSocketCaller again;
    again.AddHeader("Cookie", cookie);
    EXPECT_FALSE(again.Connect(port_, origin_, "127.0.0.1", "/node/1")) << "the session is over";
}

// Screens have a budget of their own: every one the page may open is live
// while the page's requests are still served, one more is refused, and a
// screen closed makes room for the next.
TEST_F(SysopNodes, ScreensAtOnceAreBoundedApartFromThePagesRequests) {
    Login login = LogIn();
    ASSERT_FALSE(login.cookie.empty());
    auto open = [&](WebSocketCaller& viewer, int node) {
        viewer.AddHeader("Cookie", login.cookie);
        return viewer.Connect(port_, origin_, "127.0.0.1", "/node/" + std::to_string(node));
    };
    std::vector<std::unique_ptr<WebSocketCaller>> viewers;
    for (int screen = 0; screen < board::sysop::kMostScreens; ++screen) {
        viewers.push_back(std::make_unique<WebSocketCaller>());
        ASSERT_TRUE(open(*viewers.back(), 1 + screen % 2)) << screen << ": " << viewers.back()->Failure();
    }
    for (auto& viewer : viewers) EXPECT_TRUE(viewer->WaitFor("Handle: ["));
    std::string session = Shell("curl -s -o /dev/null -w '%{http_code}' -H " + Quote("Cookie: " + login.cookie) + " " +
                                origin_ + "/session");
    EXPECT_EQ(session, "200") << "the page's requests are served beside every screen";
    WebSocketCaller refused;
    EXPECT_FALSE(open(refused, 1)) << "one screen past the budget";

    viewers.front()->Close();
    bool opened = false;
    for (int attempt = 0; attempt < 50 && !opened; ++attempt) {
        WebSocketCaller next;
        opened = open(next, 2);
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(opened) << "a screen closed makes room";
}

}  // namespace
