// The board's metrics page: the text format's escaping, and the built board
// scraped over HTTP as calls end, checked by Debian's promtool.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "board/metrics/MetricsText.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"
#include "fixtures/WebSocketCaller.h"

namespace {

TEST(MetricsText, LabelValuesAndHelpAreEscapedAsTheFormatSays) {
    struct Case {
        std::string value, escaped;
    } cases[] = {
        {"telnet", "telnet"},
        {R"(a\b)", R"(a\\b)"},
        {R"(say "hi")", R"(say \"hi\")"},
        {"two\nlines", R"(two\nlines)"},
        {"\\\"\n", R"(\\\"\n)"},
    };
    for (const Case& c : cases) EXPECT_EQ(board::EscapedLabelValue(c.value), c.escaped) << c.value;

    board::MetricsText text;
    text.Family("varnoll_x_total", board::MetricsText::Type::Counter, "a \"quoted\" \\ help\nline");
    text.Sample({{"line", "we\"b"}, {"level", "0"}}, uint64_t(3));
    text.Family("varnoll_y", board::MetricsText::Type::Gauge, "seconds");
    text.Sample({}, 0.25);
    EXPECT_EQ(text.Text(),
              "# HELP varnoll_x_total a \"quoted\" \\\\ help\\nline\n"
              "# TYPE varnoll_x_total counter\n"
              "varnoll_x_total{line=\"we\\\"b\",level=\"0\"} 3\n"
              "# HELP varnoll_y seconds\n"
              "# TYPE varnoll_y gauge\n"
              "varnoll_y 0.25\n");
}

struct Reply {
    std::string head;  // status line and headers
    std::string body;
};

// One request on a fresh loopback connection; the page closes it after its answer.
Reply Ask(uint16_t port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string bytes;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buffer[4096];
        for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) bytes.append(buffer, size_t(got));
    }
    close(fd);
    size_t split = bytes.find("\r\n\r\n");
    if (split == std::string::npos) return {bytes, ""};
    return {bytes.substr(0, split), bytes.substr(split + 4)};
}

Reply Get(uint16_t port, const std::string& method = "GET", const std::string& path = "/metrics") {
    return Ask(port, method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// Every sample of the page by its name with labels, as written.
std::map<std::string, double> Samples(const std::string& page) {
    std::map<std::string, double> samples;
    for (const std::string& line : Lines(page)) {
        size_t space = line.rfind(' ');
        if (!line.empty() && line[0] != '#' && space != std::string::npos)
            samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return samples;
}

class BoardMetrics : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    }
    // promtool's verdict on the page; "" when it accepts it.
    static std::string PromtoolFaults(const std::string& page) {
        std::filesystem::path file = std::filesystem::path(getenv("HOME")) / "scrape.txt";
        std::ofstream(file) << page;
        return Shell("promtool check metrics < " + Quote(file.string()) + " 2>&1 || echo rejected");
    }
    RunningBoard board_;
};

TEST_F(BoardMetrics, OnlyGetAndHeadOfTheMetricsPathAreServed) {
    ASSERT_TRUE(board_.Start(1, {"--metrics", "0"}));
    ASSERT_NE(board_.MetricsPort(), 0);
    Reply page = Get(board_.MetricsPort());
    EXPECT_NE(page.head.find("HTTP/1.1 200"), std::string::npos) << page.head;
    EXPECT_NE(page.head.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << page.head;
    EXPECT_NE(page.body.find("# TYPE varnoll_calls_total counter\n"), std::string::npos) << page.body;

    Reply head = Get(board_.MetricsPort(), "HEAD");
    EXPECT_NE(head.head.find("HTTP/1.1 200"), std::string::npos) << head.head;
    EXPECT_EQ(head.body, "");
    struct Case {
        std::string request, status;
    } refused[] = {
        {"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", "404"},
        {"GET /metrics/more HTTP/1.1\r\nHost: localhost\r\n\r\n", "404"},
        {"POST /metrics HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n", "405"},
        {"GET /metrics HTTP/1.1\r\nX-Padding: " + std::string(10'000, 'a') + "\r\n\r\n", "400"},
        {"not http at all\r\n\r\n", "400"},
        {"GET /metrics HTTP/1.1\r\nHost: rebound.example\r\n\r\n", "421"},
    };
    for (const Case& c : refused) {
        Reply reply = Ask(board_.MetricsPort(), c.request);
        EXPECT_EQ(reply.head.substr(0, 12), "HTTP/1.1 " + c.status) << c.request.substr(0, 40) << "\n" << reply.head;
    }
    EXPECT_NE(Get(board_.MetricsPort()).head.find("200"), std::string::npos) << "still serving after them";
}

// Scrapers that connect and say nothing hold the few places only for the
// request time; past them a connection is closed unanswered.
TEST_F(BoardMetrics, SilentConnectionsHoldThePageOnlyForTheRequestTime) {
    ASSERT_TRUE(board_.Start(1, {"--metrics", "0", "--request-time", "1"}));
    std::vector<TelnetCaller> silent(4);
    for (TelnetCaller& connection : silent) ASSERT_TRUE(connection.Connect(board_.MetricsPort()));
    EXPECT_EQ(Get(board_.MetricsPort()).head, "") << "no place left";
    for (TelnetCaller& connection : silent) EXPECT_TRUE(connection.WaitForHangUp());
    EXPECT_NE(Get(board_.MetricsPort()).head.find("HTTP/1.1 200"), std::string::npos);
}

// A caller who hangs up mid-form ends at level 99, one who applies whole at
// level 0; a third caller from the same address and a fourth beyond the
// nodes are turned away, and each count moves by one.
TEST_F(BoardMetrics, CountersMoveAsTelnetCallsEndAndPromtoolAcceptsThePage) {
    if (Shell("command -v promtool").empty()) GTEST_SKIP() << "promtool (Debian's prometheus) is not installed";
    ASSERT_TRUE(board_.Start(2, {"--metrics", "0", "--calls-per-address", "2"}));
    std::map<std::string, double> before = Samples(Get(board_.MetricsPort()).body);
    EXPECT_EQ(before["varnoll_nodes_free"], 2);
    EXPECT_EQ(before.count("varnoll_calls_total{line=\"telnet\",level=\"0\"}"), 0u);

    TelnetCaller applies, hangsUp;
    ASSERT_TRUE(applies.ConnectToForm(board_.Port()));
    ASSERT_TRUE(hangsUp.ConnectToForm(board_.Port()));
    std::map<std::string, double> during = Samples(Get(board_.MetricsPort()).body);
    EXPECT_EQ(during["varnoll_nodes_busy"], 2);
    EXPECT_EQ(during["varnoll_nodes_free"], 0);
    EXPECT_GT(during["varnoll_board_open_descriptors"], 2);
    TelnetCaller tooMany, busy;
    ASSERT_TRUE(tooMany.Connect(board_.Port()));
    EXPECT_TRUE(tooMany.WaitForHangUp());
    ASSERT_TRUE(busy.Connect(board_.Port(), "127.0.0.2"));
    EXPECT_TRUE(busy.WaitForHangUp());
    EXPECT_EQ(busy.Screen(), "All nodes are busy, please call back later.\r\n");

    hangsUp.Type("Jo");
    ASSERT_TRUE(hangsUp.WaitFor("Jo"));
    hangsUp.HangUp();
    EXPECT_NE(board_.LineWith("error level 99"), "");
    for (const std::string& answer : kFormAnswers) applies.Type(answer + "\r");
    EXPECT_TRUE(applies.WaitForHangUp());
    EXPECT_NE(board_.LineWith("error level 0"), "");

    std::string page = Get(board_.MetricsPort()).body;
    std::map<std::string, double> after = Samples(page);
    EXPECT_EQ(after["varnoll_calls_total{line=\"telnet\",level=\"0\"}"], 1) << page;
    EXPECT_EQ(after["varnoll_calls_total{line=\"telnet\",level=\"99\"}"], 1) << page;
    EXPECT_EQ(after["varnoll_busy_refusals_total{line=\"telnet\"}"], 1) << page;
    EXPECT_EQ(after["varnoll_refusals_total{reason=\"calls_per_address\"}"], 1) << page;
    EXPECT_EQ(after["varnoll_nodes_busy"], 0);
    EXPECT_EQ(after["varnoll_nodes_free"], 2);
    EXPECT_GT(after["varnoll_door_cpu_seconds_total"], 0) << page;
    // The form alone is thousands of bytes; the answers are hundreds.
    EXPECT_GT(after["varnoll_caller_bytes_sent_total{line=\"telnet\"}"], 2000) << page;
    EXPECT_GT(after["varnoll_caller_bytes_received_total{line=\"telnet\"}"], 100) << page;
    EXPECT_EQ(PromtoolFaults(page), "");
}

TEST_F(BoardMetrics, ADoorKilledIsCountedUnderSignal) {
    ASSERT_TRUE(board_.Start(1, {"--metrics", "0"}));
    TelnetCaller caller;
    ASSERT_TRUE(caller.ConnectToForm(board_.Port()));
    std::vector<pid_t> doors = board_.Doors();
    ASSERT_EQ(doors.size(), 1u);
    kill(doors[0], SIGKILL);
    EXPECT_NE(board_.LineWith("killed by signal 9"), "");
    std::map<std::string, double> after = Samples(Get(board_.MetricsPort()).body);
    EXPECT_EQ(after["varnoll_calls_total{line=\"telnet\",level=\"signal\"}"], 1);
    EXPECT_EQ(after["varnoll_nodes_free"], 1);
}

// A browser caller who leaves the page is a hang-up on the web line; the
// board sees no TCP counts of a relayed call, so it shows none for the web.
TEST_F(BoardMetrics, AWebCallIsCountedUnderItsOwnLineKind) {
    ASSERT_TRUE(board_.Start(1, {"--metrics", "0", "--web", "127.0.0.1:0"}));
    WebSocketCaller caller;
    ASSERT_TRUE(caller.Connect(board_.WebPort())) << caller.Failure();
    ASSERT_TRUE(caller.WaitFor("Handle"));
    caller.Close();
    EXPECT_NE(board_.LineWith("error level 99"), "");
    std::string page = Get(board_.MetricsPort()).body;
    std::map<std::string, double> after = Samples(page);
    EXPECT_EQ(after["varnoll_calls_total{line=\"web\",level=\"99\"}"], 1) << page;
    EXPECT_EQ(after.count("varnoll_caller_bytes_sent_total{line=\"web\"}"), 0u) << page;
    EXPECT_EQ(after.count("varnoll_calls_total{line=\"telnet\",level=\"99\"}"), 0u) << page;
}

// A web call whose connection dropped and came back with its token is
// counted as resumed once it is taken up; a new call is not.
TEST_F(BoardMetrics, AWebCallTakenUpAfterADropIsCountedAsResumed) {
    ASSERT_TRUE(board_.Start(1, {"--metrics", "0", "--web", "127.0.0.1:0"}));
    WebSocketCaller caller, back;
    ASSERT_TRUE(caller.Connect(board_.WebPort())) << caller.Failure();
    std::string note = caller.WaitForNote();
    ASSERT_TRUE(caller.WaitFor("Handle"));
    EXPECT_EQ(Samples(Get(board_.MetricsPort()).body).count("varnoll_calls_resumed_total{line=\"web\"}"), 0u);
    caller.Drop();
    ASSERT_NE(board_.LineWith("held"), "");
    ASSERT_TRUE(back.Connect(board_.WebPort(), "", "127.0.0.1", "/line?resume")) << back.Failure();
    back.Send(nlohmann::json::parse(note)["token"].get<std::string>());
    ASSERT_NE(board_.LineWith("resumed from"), "");
    std::string page = Get(board_.MetricsPort()).body;
    EXPECT_EQ(Samples(page)["varnoll_calls_resumed_total{line=\"web\"}"], 1) << page;
    EXPECT_EQ(PromtoolFaults(page), "");
}

TEST_F(BoardMetrics, ACallerOnTheDenyListIsCountedByReason) {
    std::filesystem::path deny = board_.DoorFolder() / "deny.txt";
    std::ofstream(deny) << "127.0.0.3\n";
    ASSERT_TRUE(board_.Start(1, {"--metrics", "0", "--deny", deny.string()}));
    TelnetCaller denied;
    ASSERT_TRUE(denied.Connect(board_.Port(), "127.0.0.3"));
    EXPECT_TRUE(denied.WaitForHangUp());
    EXPECT_NE(board_.LineWith("refused 127.0.0.3"), "");
    std::map<std::string, double> after = Samples(Get(board_.MetricsPort()).body);
    EXPECT_EQ(after["varnoll_refusals_total{reason=\"deny_list\"}"], 1);
    EXPECT_EQ(after.count("varnoll_calls_total{line=\"telnet\",level=\"0\"}"), 0u);
}

}  // namespace
