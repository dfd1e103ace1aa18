// A web call that outlives its connection: Debian's headless Chromium loses
// its network mid-form (DevTools' offline, and the connection reset on the way,
// which offline alone leaves open) and gets it back, and the same application
// is finished and logged whole; a network gone past the grace ends the call
// with 99 and the page's late token gets a new call. Callers on the WebSocket
// with a used, guessed or late token get a new call or the busy line, never
// the first caller's screen; a page back while its old connection still looks
// up takes the call from it; a door that dies while its caller is away leaves
// a token that gets a new call; a crowd on every node drops and comes back at
// once; SIGHUP applies the grace.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/BoardPage.h"
#include "fixtures/Chromium.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/NetworkPath.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/VtermScreen.h"
#include "fixtures/WebSocketCaller.h"

namespace {

using nlohmann::json;

const std::string kGroup = "the Varnoll Demo Board";
constexpr int kCarrierLost = 99;

FormAnswers Answers() {
    FormAnswers answers;
    std::copy(kFormAnswers.begin(), kFormAnswers.end(), answers.begin());
    return answers;
}

class DroppedBrowserCall : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
        if (!browser_.Failure().empty()) GTEST_SKIP() << browser_.Failure();
    }
    void StartBoard(int graceSeconds) {
        ASSERT_TRUE(board_.Start(1, {"--web", "127.0.0.1:0", "--resume-seconds", std::to_string(graceSeconds)},
                                 RunningBoard::Telnet::None));
        path_.emplace(board_.WebPort());
        ASSERT_NE(path_->Port(), 0);
        std::string url = "http://127.0.0.1:" + std::to_string(path_->Port()) + "/";
        ASSERT_TRUE(browser_.Open(url)) << browser_.Failure();
        ASSERT_TRUE(browser_.WaitUntil(kFormDrawn)) << browser_.Evaluate(kPageScreen).dump(1);
    }
    void Answer(size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            browser_.Type(kFormAnswers[i]);
            browser_.Press(Chromium::Special::Enter);
        }
    }
    // The page's network gone, and its connection with it.
    void TakeNetworkAway() {
        ASSERT_TRUE(browser_.SetOffline(true)) << browser_.Failure();
        path_->Cut();
        ASSERT_TRUE(browser_.WaitUntil(kPageStatus + " === 'reconnecting'")) << browser_.Evaluate(kPageStatus);
        EXPECT_EQ(browser_.Evaluate("document.getElementById('status').textContent"),
                  "The connection dropped: reconnecting…");
    }
    void GiveNetworkBack() {
        path_->Mend();
        ASSERT_TRUE(browser_.SetOffline(false)) << browser_.Failure();
    }

    RunningBoard board_;
    Chromium browser_;
    std::optional<NetworkPath> path_;
};

TEST_F(DroppedBrowserCall, TheNetworkGoneMidFormAndBackFinishesTheSameApplication) {
    ASSERT_NO_FATAL_FAILURE(StartBoard(60));
    Answer(0, 8);
    ASSERT_TRUE(browser_.WaitUntil(std::string(kPageScreen) + ".rows.join('').includes('Ann, Bob')"))
        << browser_.Evaluate(kPageScreen).dump(1);
    json before = browser_.Evaluate(kPageScreen);

    ASSERT_NO_FATAL_FAILURE(TakeNetworkAway());
    EXPECT_NE(board_.LineWith("node 1 held for 60 s"), "");
    KeepScreenshot(browser_.Screenshot(), "web-reconnecting.png");
    // Tries while offline fail; the page keeps its line up and tries again.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(browser_.Evaluate(kPageStatus), "reconnecting");
    // A page that has lost its picture too (a phone's browser that dropped it)
    // gets the whole screen back from the board.
    browser_.Evaluate("boardTerminal.reset()");
    ASSERT_NO_FATAL_FAILURE(GiveNetworkBack());
    ASSERT_TRUE(browser_.WaitUntil(kPageStatus + " === 'connected'")) << browser_.Evaluate(kPageStatus);
    EXPECT_NE(board_.LineWith("node 1 resumed from 127.0.0.1:"), "");
    // Rows compared less their trailing blanks, which the board sends or leaves to the clear.
    auto text = [](const std::string& rows) { return rows + ".map((row) => row.trimEnd()).join('\\n')"; };
    EXPECT_TRUE(browser_.WaitUntil(text(std::string(kPageScreen) + ".rows") + " === " + text(json(before["rows"]).dump())))
        << "the screen as it stood, without the sysop's status bar: " << browser_.Evaluate(kPageScreen).dump(1)
        << " against " << before.dump(1);
    KeepScreenshot(browser_.Screenshot(), "web-resumed.png");
    EXPECT_EQ(browser_.Evaluate(kPageScreen)["cursorY"], before["cursorY"]);
    EXPECT_EQ(browser_.Evaluate(kPageScreen)["cursorX"], before["cursorX"]);

    Answer(8, kFormAnswers.size());
    ASSERT_TRUE(browser_.WaitUntil(kPageStatus + " === 'ended'")) << browser_.Evaluate(kPageScreen).dump(1);
    EXPECT_NE(board_.LineWith("node 1 127.0.0.1:").find("error level 0"), std::string::npos);
    LogWalk walk = WalkLog(FileBytes(board_.DoorFolder() / "APPLY.LOG"), "", {ExpectedEntryText(Answers(), kGroup)});
    EXPECT_EQ(walk.fault, "");
    EXPECT_EQ(walk.times, std::vector<int>{1}) << "one application, all seventeen answers";
    // Chromium logs each try that found no network; nothing else went wrong.
    for (const std::string& problem : browser_.Problems())
        EXPECT_NE(problem.find("net::ERR_INTERNET_DISCONNECTED"), std::string::npos) << problem;
}

TEST_F(DroppedBrowserCall, TheNetworkGonePastTheGraceEndsTheCallWithNinetyNineAndTheLateTokenGetsANewCall) {
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    Answer(0, 1);
    ASSERT_TRUE(browser_.WaitUntil(std::string(kPageScreen) + ".rows[11].includes('Joe Caller')"));
    ASSERT_NO_FATAL_FAILURE(TakeNetworkAway());
    EXPECT_NE(board_.LineWith("node 1 let go: the page did not come back within 2 s"), "");
    EXPECT_NE(board_.LineWith("node 1 127.0.0.1:").find("error level " + std::to_string(kCarrierLost)),
              std::string::npos);
    ASSERT_NO_FATAL_FAILURE(GiveNetworkBack());
    ASSERT_TRUE(browser_.WaitUntil(kPageStatus + " === 'connected'")) << browser_.Evaluate(kPageStatus);
    EXPECT_TRUE(browser_.WaitUntil(kFormDrawn)) << "a new call's form: " << browser_.Evaluate(kPageScreen).dump(1);
    EXPECT_EQ(browser_.Evaluate(std::string(kPageScreen) + ".rows[11].includes('Joe Caller')"), false);
    EXPECT_EQ(FileBytes(board_.DoorFolder() / "APPLY.LOG").find("Joe Caller"), std::string::npos);
}

// Callers played on the WebSocket itself, with the board's notes read.
class TokenCallers : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    }
    void StartBoard(int nodes) {
        ASSERT_TRUE(board_.Start(nodes, {"--web", "127.0.0.1:0"}, RunningBoard::Telnet::None));
    }
    // A caller on the line; with a token, coming back with it.
    void Call(WebSocketCaller& caller, const std::string& token = "") {
        ASSERT_TRUE(caller.Connect(board_.WebPort(), "", "127.0.0.1", token.empty() ? "/line" : "/line?resume"))
            << caller.Failure();
        if (!token.empty()) caller.Send(token);
    }
    static json Note(WebSocketCaller& caller) {
        std::string note = caller.WaitForNote();
        return note.empty() ? json() : json::parse(note);
    }
    RunningBoard board_;
};

TEST_F(TokenCallers, AUsedOrGuessedTokenGetsANewCallAndNothingOfTheFirstCallersScreen) {
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    WebSocketCaller first;
    ASSERT_NO_FATAL_FAILURE(Call(first));
    json started = Note(first);
    ASSERT_EQ(started["call"], "new") << started;
    std::string used = started["token"];
    EXPECT_EQ(started["grace"], 60);
    ASSERT_TRUE(first.WaitFor("Handle: "));
    first.Send("Secret");
    ASSERT_TRUE(first.WaitFor("Secret"));
    first.Drop();
    EXPECT_NE(board_.LineWith("node 1 held"), "");

    WebSocketCaller back;
    ASSERT_NO_FATAL_FAILURE(Call(back, used));
    json resumed = Note(back);
    EXPECT_EQ(resumed["call"], "resumed") << resumed;
    EXPECT_NE(resumed["token"], used) << "a fresh token";
    ASSERT_TRUE(back.WaitFor("Secret")) << "the screen as it stood";
    back.WaitForQuiet();
    VtermScreen screen;
    screen.Feed(back.Received());
    EXPECT_EQ(screen.Cell(10, 12).glyph, U'S') << "the field where the caller left it, on the caller's row 12";
    EXPECT_EQ(screen.CursorRow(), 12);
    EXPECT_EQ(screen.CursorColumn(), 16);

    struct Case {
        const char* name;
        std::string token;
    } cases[] = {
        {"the token used already", used},
        {"a guessed token", std::string(43, 'Q')},
        {"a token of the wrong length", used + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebSocketCaller stranger;
        ASSERT_NO_FATAL_FAILURE(Call(stranger, c.token));
        json note = Note(stranger);
        EXPECT_EQ(note["call"], "new") << note;
        ASSERT_TRUE(stranger.WaitFor("Handle: ")) << "a call of its own on node 2";
        stranger.WaitForQuiet();
        EXPECT_EQ(stranger.Received().find("Secret"), std::string::npos);
        stranger.Close();
        EXPECT_NE(board_.LineWith("node 2 127.0.0.1:").find("error level 99"), std::string::npos);
    }
    back.Send("\r");
    EXPECT_TRUE(back.WaitFor("Realname: ")) << "the first caller's call goes on";
}

TEST_F(TokenCallers, APageBackWhileItsOldConnectionLooksUpTakesTheCallFromItAndABusyBoardStaysBusy) {
    ASSERT_NO_FATAL_FAILURE(StartBoard(1));
    WebSocketCaller first;
    ASSERT_NO_FATAL_FAILURE(Call(first));
    std::string token = Note(first)["token"];
    ASSERT_TRUE(first.WaitFor("Handle: "));

    WebSocketCaller back;
    ASSERT_NO_FATAL_FAILURE(Call(back, token));
    EXPECT_EQ(Note(back)["call"], "resumed");
    EXPECT_EQ(first.WaitForClose(), 4001) << "the old connection is let go";
    ASSERT_TRUE(back.WaitFor("Handle: "));

    WebSocketCaller stranger;
    ASSERT_NO_FATAL_FAILURE(Call(stranger, token));
    EXPECT_TRUE(stranger.WaitFor("All nodes are busy")) << stranger.Received();
    EXPECT_EQ(stranger.Notes(), std::vector<std::string>{}) << "no token for a call that got no node";
    EXPECT_EQ(stranger.WaitForClose(), 1000);

    back.Close();
    EXPECT_NE(board_.LineWith("node 1 127.0.0.1:").find("error level 99"), std::string::npos)
        << "the page's goodbye hangs up at once";
    for (const std::string& line : board_.LinesSoFar()) EXPECT_EQ(line.find("held"), std::string::npos) << line;
}

// A door that dies while its caller is away ends the call: its token is no
// good any more, and the page coming back gets a new call.
TEST_F(TokenCallers, TheTokenOfACallWhoseDoorDiedWhileHeldGetsANewCall) {
    ASSERT_NO_FATAL_FAILURE(StartBoard(1));
    WebSocketCaller first;
    ASSERT_NO_FATAL_FAILURE(Call(first));
    std::string token = Note(first)["token"];
    ASSERT_TRUE(first.WaitFor("Handle: "));
    first.Send("Secret");
    ASSERT_TRUE(first.WaitFor("Secret"));
    first.Drop();
    EXPECT_NE(board_.LineWith("node 1 held"), "");
    std::vector<pid_t> doors = board_.Doors();
    ASSERT_EQ(doors.size(), 1u);
    kill(doors[0], SIGKILL);
    EXPECT_NE(board_.LineWith("node 1 127.0.0.1:").find("killed by signal 9"), std::string::npos);

    WebSocketCaller back;
    ASSERT_NO_FATAL_FAILURE(Call(back, token));
    EXPECT_EQ(Note(back)["call"], "new");
    ASSERT_TRUE(back.WaitFor("Handle: "));
    back.WaitForQuiet();
    EXPECT_EQ(back.Received().find("Secret"), std::string::npos);
}

// The grace is a setting SIGHUP applies to the calls that drop from then on:
// off, a drop is the hang-up it was and the page gets no token.
TEST_F(TokenCallers, TheGraceFromTheConfigurationIsAppliedBySighup) {
    std::filesystem::path config = std::filesystem::path(getenv("HOME")) / "board.conf";
    std::ofstream(config) << "resume-seconds = 0\n";
    ASSERT_TRUE(board_.Start(1, {"--web", "127.0.0.1:0", "--config", config.string()}, RunningBoard::Telnet::None));
    WebSocketCaller unheld;
    ASSERT_NO_FATAL_FAILURE(Call(unheld));
    ASSERT_TRUE(unheld.WaitFor("Handle: "));
    EXPECT_EQ(unheld.Notes(), std::vector<std::string>{});
    unheld.Drop();
    EXPECT_NE(board_.LineWith("node 1 127.0.0.1:").find("error level 99"), std::string::npos);

    std::ofstream(config) << "resume-seconds = 5\n";
    board_.Signal(SIGHUP);
    EXPECT_NE(board_.LineWith("configuration re-read").find("applied resume-seconds"), std::string::npos);
    WebSocketCaller held;
    ASSERT_NO_FATAL_FAILURE(Call(held));
    EXPECT_EQ(Note(held)["grace"], 5);
    held.Drop();
    EXPECT_NE(board_.LineWith("node 1 held for 5 s"), "");
}

// Callers on every node drop mid-form at once and come back at once, each
// with its own token: every one finishes its own application, and the log
// holds each whole, once.
TEST_F(TokenCallers, ACrowdDroppingAndComingBackAtOnceFinishesEveryApplicationWhole) {
    constexpr int kCallers = 8;
    ASSERT_TRUE(board_.Start(kCallers, {"--web", "127.0.0.1:0", "--calls-per-address", std::to_string(kCallers)},
                             RunningBoard::Telnet::None));
    auto answers = [](int caller) {
        FormAnswers mine = Answers();
        mine[0] = "Caller " + std::to_string(caller);
        return mine;
    };
    std::vector<std::string> faults(kCallers);
    std::vector<std::thread> crowd;
    for (int caller = 0; caller < kCallers; ++caller)
        crowd.emplace_back([&, caller] {
            FormAnswers mine = answers(caller);
            WebSocketCaller first, back;
            std::string& fault = faults[size_t(caller)];
            if (!first.Connect(board_.WebPort())) return void(fault = "no call: " + first.Failure());
            std::string note = first.WaitForNote();
            if (note.empty() || !first.WaitFor("Handle: ")) return void(fault = "no token or no form");
            for (size_t i = 0; i < 5; ++i) first.Send(mine[i] + "\r");
            // Keys the board has not read when the connection drops are lost with it.
            if (!first.WaitFor(mine[4])) return void(fault = "no fifth answer");
            first.Drop();
            if (!back.Connect(board_.WebPort(), "", "127.0.0.1", "/line?resume")) return void(fault = back.Failure());
            back.Send(json::parse(note)["token"].get<std::string>());
            std::string resumed = back.WaitForNote();
            if (resumed.find("\"resumed\"") == std::string::npos) return void(fault = "not taken up: " + resumed);
            for (size_t i = 5; i < mine.size(); ++i) back.Send(mine[i] + "\r");
            if (back.WaitForClose() != 1000) fault = "the door did not end the call";
        });
    for (std::thread& caller : crowd) caller.join();
    EXPECT_EQ(faults, std::vector<std::string>(kCallers));

    std::vector<std::string> entries;
    for (int caller = 0; caller < kCallers; ++caller) entries.push_back(ExpectedEntryText(answers(caller), kGroup));
    LogWalk walk = WalkLog(FileBytes(board_.DoorFolder() / "APPLY.LOG"), "", entries);
    EXPECT_EQ(walk.fault, "");
    EXPECT_EQ(walk.times, std::vector<int>(kCallers, 1));
}

}  // namespace
