// A caller on the web server's WebSocket with the built door behind it, run by
// a one-node desk as the board runs it for a web caller: the door's CP437 as
// UTF-8 in binary frames, keys as UTF-8 in text or binary frames (split ones
// too), and every way a caller can leave mid-form hanging the door up.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <chrono>
#include <string>
#include <vector>

#include "app/ApplicationLog.h"
#include "fixtures/DemoDoor.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/VtermScreen.h"
#include "fixtures/WebBoard.h"
#include "fixtures/WebSocketCaller.h"

namespace {

using Frame = WebSocketCaller::Frame;

constexpr uint16_t kNormalClosure = 1000, kMessageTooBig = 1009, kInvalidPayload = 1007;
constexpr int kCarrierLost = 99;

// The log line that starts with `prefix`, or "" when there is none.
std::string LogLine(const std::string& log, const std::string& prefix) {
    for (const std::string& line : Lines(log))
        if (line.rfind(prefix, 0) == 0) return line;
    return "";
}

// Whether the bytes are whole, well-formed UTF-8 (RFC 3629 section 4).
bool IsUtf8(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        auto lead = uint8_t(bytes[at]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || at + length > bytes.size()) return false;
        for (size_t i = 1; i < length; ++i)
            if ((uint8_t(bytes[at + i]) & 0xC0) != 0x80) return false;
        at += length;
    }
    return true;
}

class WebCaller : public testing::Test {
protected:
    void SetUp() override {
        if (!folder_.Failure().empty()) GTEST_SKIP() << folder_.Failure();
        ASSERT_EQ(board_.Failure(), "");
        origin_ = "http://127.0.0.1:" + std::to_string(board_.Port());
    }
    // A caller on the line, from the board's own page.
    void Call(WebSocketCaller& caller) { ASSERT_TRUE(caller.Connect(board_.Port(), origin_)) << caller.Failure(); }

    DemoFolder folder_;
    DoorDesk desk_{folder_};
    WebBoard board_{desk_};
    std::string origin_;
};

TEST_F(WebCaller, AppliesWithKeysInUtf8AndTheDoorsPictureInUtf8) {
    WebSocketCaller caller_;
    ASSERT_NO_FATAL_FAILURE(Call(caller_));
    ASSERT_TRUE(caller_.WaitFor("  HBD: ")) << caller_.Received();
    caller_.WaitForQuiet();
    EXPECT_TRUE(IsUtf8(caller_.Received()));
    EXPECT_EQ(caller_.Notes(), std::vector<std::string>{}) << "a text frame could split a character";
    VtermScreen terminal;
    terminal.Feed(caller_.Received());
    EXPECT_EQ(terminal.Cell(10, 12).glyph, U'\u00B7') << "the form's fill dots";
    EXPECT_EQ(terminal.CursorRow(), 12) << "the cursor waits in the first field";
    EXPECT_EQ(terminal.CursorColumn(), 10);
    std::vector<board::IncomingCall> calls = desk_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, board::CallKind::Web);
    EXPECT_EQ(calls[0].address.rfind("127.0.0.1:", 0), 0u) << calls[0].address;

    std::vector<std::string> answers = kFormAnswers;
    answers[2] = "1 Main Straße";
    answers.pop_back();  // the last one goes below, in two frames
    for (size_t i = 0; i < answers.size(); ++i) caller_.Send(answers[i] + "\r", i % 2 ? Frame::Text : Frame::Binary);
    // The last answer's é (C3 A9) cut between two frames of one message.
    caller_.SendSplit("h\xC3\xA9\r", 2, Frame::Binary);
    EXPECT_EQ(caller_.WaitForClose(), kNormalClosure) << "the door ended the call";
    EXPECT_EQ(desk_.WaitForDoorExit(), 0);

    std::string log = folder_.ApplicationLog();
    ASSERT_EQ(Lines(log).size(), app::kLogSpacerLines + app::kLogEntryLines);
    EXPECT_EQ(LogLine(log, "Handle   : "), "Handle   : Joe Caller");
    EXPECT_EQ(LogLine(log, "Address  : "), "Address  : 1 Main Stra\xE1" "e") << "ß is E1h in CP437";
    EXPECT_EQ(LogLine(log, "HBD  : "), "HBD  : h\x82") << "é is 82h in CP437";
    EXPECT_TRUE(IsUtf8(caller_.Received()));
    EXPECT_NE(caller_.Received().find("h\xC3\xA9"), std::string::npos) << "the echo in UTF-8";
}

TEST_F(WebCaller, ACallerWhoLeavesMidFormHangsTheDoorUp) {
    struct Case {
        const char* name;
        std::function<void(WebSocketCaller&)> leave;
        std::optional<uint16_t> closeCode;  // what the board answers, if the caller still listens
    };
    const Case cases[] = {
        {"closes the page", [](WebSocketCaller& caller) { caller.Close(); }, std::nullopt},
        {"loses the connection", [](WebSocketCaller& caller) { caller.Drop(); }, std::nullopt},
        {"sends a message over the limit",
         [](WebSocketCaller& caller) { caller.Send(std::string(20'000, 'x'), Frame::Text); }, kMessageTooBig},
        {"sends a text frame that is not UTF-8", [](WebSocketCaller& caller) { caller.Send("\xFF\xFE", Frame::Text); },
         kInvalidPayload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebSocketCaller caller;
        ASSERT_NO_FATAL_FAILURE(Call(caller));
        ASSERT_TRUE(caller.WaitFor("Handle: "));
        caller.Send("Jo");
        ASSERT_TRUE(caller.WaitFor("Jo"));
        c.leave(caller);
        if (c.closeCode) {
            EXPECT_EQ(caller.WaitForClose(), c.closeCode);
        }
        EXPECT_EQ(desk_.WaitForDoorExit(), kCarrierLost);
    }
    EXPECT_EQ(LogLine(folder_.ApplicationLog(), "Handle   : "), "") << "no half-made application in the log";
}

TEST(WebCallerOnTheBoard, ACallerWhoClosesThePageMidFormIsNinetyNineInTheCallsLine) {
    if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    RunningBoard board;
    ASSERT_TRUE(board.Start(1, {"--web", "127.0.0.1:0"}));
    WebSocketCaller caller;
    ASSERT_TRUE(caller.Connect(board.WebPort(), "http://127.0.0.1:" + std::to_string(board.WebPort())))
        << caller.Failure();
    ASSERT_TRUE(caller.WaitFor("Handle: "));
    caller.Send("Jo");
    ASSERT_TRUE(caller.WaitFor("Jo"));
    caller.Close();
    std::string ended = board.LineWith("node 1 ");
    EXPECT_NE(ended.find("node 1 127.0.0.1:"), std::string::npos) << "the browser's address: " << ended;
    EXPECT_NE(ended.find("error level 99"), std::string::npos) << ended;
}

}  // namespace
