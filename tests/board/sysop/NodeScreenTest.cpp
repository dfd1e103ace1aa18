// A node's screen on a WebSocket: build/varnoll-board with telnet callers on
// its nodes, each door's monitor socket relayed by NodeScreen on a small test
// server. The door's pictures come paced, the latest winning; keys named by
// the page reach the door as the sysop's; the door's end and the browser's
// leaving close the other side.
#include <gtest/gtest.h>

#include <signal.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
// GCC 12 with the sanitizers sees Beast's request parser read an optional
// it has not set (its content length); the parser sets it before every read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#pragma GCC diagnostic pop
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "board/sysop/NodeScreen.h"
#include "fixtures/NodeFields.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/TelnetCaller.h"
#include "fixtures/WebSocketCaller.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using boost::asio::ip::tcp;

constexpr uint16_t kNormalClosure = 1000, kGoingAway = 1001;
constexpr auto kPictureInterval = std::chrono::milliseconds(200);

// Every connection's upgrade to /node/N handed to a NodeScreen on node N's
// monitor socket, as the sysop's page server does once it has let the sysop in.
class ScreenServer {
public:
    explicit ScreenServer(std::function<std::string(int)> monitorOf) : monitorOf_(std::move(monitorOf)) {
        acceptor_.open(tcp::v4());
        acceptor_.bind(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
        acceptor_.listen();
        Accept();
        loop_ = std::thread([this] {
            auto work = boost::asio::make_work_guard(io_);
            io_.run();
        });
    }
    ~ScreenServer() {
        io_.stop();
        loop_.join();
    }
    uint16_t Port() const { return acceptor_.local_endpoint().port(); }

private:
    struct Upgrade {
        explicit Upgrade(tcp::socket socket) : stream(std::move(socket)) {}
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
        http::request_parser<http::empty_body> parser;
    };

    void Accept() {
        acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (error) return;
            auto upgrade = std::make_shared<Upgrade>(std::move(socket));
            http::async_read(upgrade->stream, upgrade->buffer, upgrade->parser,
                             [this, upgrade](beast::error_code error, size_t) {
                                 if (error) return;
                                 const http::request<http::empty_body>& request = upgrade->parser.get();
                                 std::string target(request.target());
                                 int node = std::stoi(target.substr(target.rfind('/') + 1));
                                 std::make_shared<board::sysop::NodeScreen<board::web::PlainStream>>(
                                     std::move(upgrade->stream), monitorOf_(node))
                                     ->Start(request);
                             });
            Accept();
        });
    }

    std::function<std::string(int)> monitorOf_;
    boost::asio::io_context io_;
    tcp::acceptor acceptor_{io_};
    std::thread loop_;
};

// Sockets a process holds open.
int SocketsOf(pid_t process) {
    int sockets = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd")) {
        std::error_code error;
        sockets += std::filesystem::read_symlink(entry.path(), error).string().rfind("socket:", 0) == 0;
    }
    return sockets;
}

class NodeScreens : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
        ASSERT_TRUE(board_.Start(2));
    }
    void Watch(WebSocketCaller& viewer, int node) {
        ASSERT_TRUE(viewer.Connect(server_.Port(), "", "127.0.0.1", "/node/" + std::to_string(node)))
            << viewer.Failure();
    }
    // A caller at the form, and a viewer of node 1 that sees it.
    void WatchTheForm(TelnetCaller& caller, WebSocketCaller& viewer) {
        ASSERT_TRUE(caller.ConnectToForm(board_.Port()));
        Watch(viewer, 1);
        ASSERT_TRUE(viewer.WaitFor("Handle: ["));
    }

    RunningBoard board_;
    ScreenServer server_{[this](int node) { return (board_.NodeHome(node) / "monitor.sock").string(); }};
};

// The form the caller fills in, the sysop's status page and the level raised
// by Shift+PgUp on the node's screen; the level in the node file once the
// sysop's Alt-H has ended the call, which closes the screen with its reason.
TEST_F(NodeScreens, ShowTheDoorAndTakeTheSysopsKeys) {
    TelnetCaller caller;
    WebSocketCaller viewer;
    WatchTheForm(caller, viewer);
    caller.Type("Jo");
    ASSERT_TRUE(viewer.WaitFor("Handle: [Jo"));
    viewer.Send("e");
    ASSERT_TRUE(caller.WaitFor("e")) << "the sysop's typing reaches the caller";
    ASSERT_TRUE(viewer.WaitFor("Handle: [Joe"));

    viewer.Send("F2");
    ASSERT_TRUE(viewer.WaitFor(" LvL ["));
    std::string level = NodeFileField(board_, 1, "SecurityLevel");
    ASSERT_FALSE(level.empty());
    int raised = std::stoi(level) + 5;
    viewer.Send("Shift+PgUp");
    ASSERT_TRUE(viewer.WaitFor(LevelOnStatusRow(raised)));
    EXPECT_TRUE(viewer.Notes().empty()) << "pictures come as binary frames only";

    viewer.Send("Alt+H");
    EXPECT_TRUE(caller.WaitForHangUp());
    ASSERT_EQ(viewer.WaitForClose(), kNormalClosure);
    EXPECT_EQ(viewer.CloseReason(), "the call on this node has ended");
    board_.LineWith("node 1 ");
    EXPECT_EQ(NodeFileField(board_, 1, "SecurityLevel"), std::to_string(raised)) << "the node file written back";
}

TEST_F(NodeScreens, AnswerAKeyNameTheyDoNotKnowAndGoOn) {
    TelnetCaller caller;
    WebSocketCaller viewer;
    WatchTheForm(caller, viewer);
    for (const char* name : {"Hyper+Q", "PageUp", "ab"}) {
        viewer.Send(name);
        EXPECT_EQ(viewer.WaitForNote(), std::string("unknown key: ") + name);
    }
    viewer.Send("Z");
    EXPECT_TRUE(viewer.WaitFor("Handle: [Z"));
    caller.WaitForQuiet();
    EXPECT_EQ(caller.Screen().find("PageUp"), std::string::npos);
}

TEST_F(NodeScreens, OfANodeWithoutADoorCloseAtOnce) {
    WebSocketCaller viewer;
    Watch(viewer, 2);
    ASSERT_EQ(viewer.WaitForClose(), kGoingAway);
    EXPECT_EQ(viewer.CloseReason(), "no door runs on this node");
}

// A caller typing fast changes the screen far more often than five times a
// second: the browser gets one picture each interval at most and the last one
// shows every key. A second viewer that reads nothing meanwhile holds neither
// the door, the caller nor the first viewer back, and once it reads it gets
// the screen as it is.
TEST_F(NodeScreens, ComePacedTheLatestWinning) {
    TelnetCaller caller;
    ASSERT_TRUE(caller.ConnectToForm(board_.Port()));
    WebSocketCaller viewer, stalled;
    Watch(viewer, 1);
    Watch(stalled, 1);
    ASSERT_TRUE(viewer.WaitFor("Handle: ["));
    size_t before = viewer.MessagesReceived();
    auto started = std::chrono::steady_clock::now();
    const std::string typed = "abcdefghijklmnopqrstuvwx";  // the field holds 28
    for (char key : typed) {
        caller.Type(std::string(1, key));
        ASSERT_TRUE(caller.WaitFor(std::string(1, key))) << "the door echoes each key at once";
    }
    ASSERT_TRUE(viewer.WaitFor("Handle: [" + typed));
    auto elapsed = std::chrono::steady_clock::now() - started;
    size_t pictures = viewer.MessagesReceived() - before;
    // One interval's slack: a picture sent before the clock started may still be on its way.
    EXPECT_LE(pictures, size_t(elapsed / kPictureInterval) + 2) << "in " << std::chrono::duration<double>(elapsed).count() << " s";
    EXPECT_GE(pictures, 1u);
    EXPECT_TRUE(stalled.WaitFor("Handle: [" + typed));
}

// The browser's leaving, with a close frame or dropped, ends the node's side:
// the door's monitor has one viewer less.
TEST_F(NodeScreens, LeftByTheBrowserCloseTheMonitorsConnection) {
    TelnetCaller caller;
    ASSERT_TRUE(caller.ConnectToForm(board_.Port()));
    std::vector<pid_t> doors = board_.Doors();
    ASSERT_EQ(doors.size(), 1u);
    int alone = SocketsOf(doors[0]);
    for (bool dropped : {false, true}) {
        WebSocketCaller viewer;
        Watch(viewer, 1);
        ASSERT_TRUE(viewer.WaitFor("Handle: ["));
        EXPECT_EQ(SocketsOf(doors[0]), alone + 1);
        dropped ? viewer.Drop() : viewer.Close();
        for (int attempt = 0; attempt < 200 && SocketsOf(doors[0]) != alone; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        EXPECT_EQ(SocketsOf(doors[0]), alone) << (dropped ? "dropped" : "closed");
    }
    caller.Type("J");
    EXPECT_TRUE(caller.WaitFor("J")) << "the door goes on";
}


// Three viewers on each of two nodes, one of them dropped without a word, and
// node 1's door killed outright: its viewers are told the call has ended,
// node 2's go on seeing their caller, and the board takes the next call.
TEST_F(NodeScreens, OutliveAKilledDoorAndDroppedViewers) {
    TelnetCaller callers[2];
    for (TelnetCaller& caller : callers) ASSERT_TRUE(caller.ConnectToForm(board_.Port()));
    WebSocketCaller viewers[2][3];
    for (int node = 1; node <= 2; ++node) {
        for (WebSocketCaller& viewer : viewers[node - 1]) {
            Watch(viewer, node);
            ASSERT_TRUE(viewer.WaitFor("Handle: [")) << "node " << node;
        }
    }
    viewers[1][0].Drop();
    pid_t first = -1;
    for (pid_t door : board_.Doors())
        if (RunningBoard::DoorSetting(door, "PC_NODE") == "1") first = door;
    ASSERT_GT(first, 0);
    kill(first, SIGKILL);
    for (WebSocketCaller& viewer : viewers[0]) {
        EXPECT_EQ(viewer.WaitForClose(), kNormalClosure);
        EXPECT_EQ(viewer.CloseReason(), "the call on this node has ended");
    }
    callers[1].Type("Ann");
    for (int i = 1; i < 3; ++i) EXPECT_TRUE(viewers[1][i].WaitFor("Handle: [Ann")) << i;
    board_.LineWith("node 1 ");
    TelnetCaller next;
    EXPECT_TRUE(next.ConnectToForm(board_.Port())) << "node 1 is free again";
}

}  // namespace
