// build/varnoll-board --sysop as a sysop uses it: the password set with
// `varnoll-board passwd` in a terminal, the page in Debian's headless
// Chromium with two telnet callers on the board, their calls, an application
// marked and the mark found after a restart, the export read back; and what
// the page refuses, asked as a client of another site would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "board/sysop/PasswordFile.h"
#include "fixtures/Chromium.h"
#include "fixtures/ExpectedLog.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/TelnetCaller.h"
#include "fixtures/TmuxWindows.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using nlohmann::json;

// The build defines VARNOLL_BINARY_DIR as a string literal, so the compiler joins it to the text
// after it.
const std::string kBoard = VARNOLL_BINARY_DIR "/varnoll-board";
const std::string kLogTool = VARNOLL_BINARY_DIR "/tools/varnoll-log";
// The apostrophe and the spaces make this password a test of quoting too: it goes through a shell
// in SetPassword and Curl, through JSON in the logins and through key presses in the terminal and
// the browser.
constexpr const char* kPassword = "Sysop's own 7";

// What the board answered to one request.
struct Reply {
    // Stays 0 when the connection, the write or the read fails or runs out of time, so a lost
    // answer can't pass for an expected HTTP status.
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // Ask stores the names in lower case, so `name` must be in lower case too. A header that was
    // not sent reads as "", which is how the tests check that no cookie was set.
    std::string Header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
    // The session cookie's "name=value", from Set-Cookie.
    std::string Cookie() const { return Header("set-cookie").substr(0, Header("set-cookie").find(';')); }
    // With exceptions turned off, a body that is not JSON gives a discarded value instead of
    // throwing from the parser.
    json Json() const { return json::parse(body, nullptr, false); }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// One request on a connection of its own, with a time limit on the whole.
Reply Ask(uint16_t port, http::verb method, const std::string& target, const Headers& headers = {},
          const std::string& body = "") {
    // The request, the buffer and the response are locals that the handlers below use by
    // reference. That holds because io.run() returns after the last handler is done, before any of
    // them goes out of scope.
    asio::io_context io;
    beast::tcp_stream stream(io);
    http::request<http::string_body> request(method, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    // set() replaces a field of the same name, so a "Host" among the caller's headers takes the
    // place of the one above. The case of a site whose name points here depends on this order.
    for (const auto& [name, value] : headers) request.set(name, value);
    request.body() = body;
    // Works out Content-Length from the body, so it has to come after the body is set.
    request.prepare_payload();
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    Reply reply;
    // Set once, so connecting, writing and reading share the 20 seconds. tcp_stream applies this
    // limit to asynchronous operations and not to blocking ones, which is why the request is a
    // chain of handlers.
    stream.expires_after(std::chrono::seconds(20));
    stream.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), [&](beast::error_code e) {
        if (e) return;
        http::async_write(stream, request, [&](beast::error_code e, size_t) {
            if (e) return;
            http::async_read(stream, buffer, response, [&](beast::error_code e, size_t) {
                if (e) return;
                reply.status = int(response.result_int());
                // If the board sent the same field twice, the last one would be kept.
                for (const auto& field : response) {
                    std::string name(field.name_string());
                    // tolower is undefined for negative values, which a plain char may have, hence
                    // the cast.
                    for (char& c : name) c = char(std::tolower((unsigned char)c));
                    reply.headers[name] = std::string(field.value());
                }
                reply.body = response.body();
            });
        });
    });
    // Blocks until the chain has ended, either with the answer stored in `reply` or with an early
    // return on an error that leaves it at its defaults.
    io.run();
    return reply;
}

// The origin as a browser writes it, with no slash at the end; url_ adds one to make the page's
// address. It is plain http, so the TLS test spells out its own.
std::string Origin(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

// `varnoll-board passwd` fed its two lines on standard input; its exit status.
int SetPassword(const std::filesystem::path& door, const std::string& first, const std::string& second) {
    // The doubled backslashes leave \n for printf to turn into line ends. The status of a pipeline
    // is that of its last command, so echo prints what passwd returned and not what printf did.
    // The output of passwd itself is dropped, which leaves one number for stoi.
    std::string command = "printf '%s\\n%s\\n' " + Quote(first) + " " + Quote(second) + " | " + kBoard +
                          " passwd --door " + Quote(door.string()) + " >/dev/null 2>&1; echo $?";
    return std::stoi(Shell(command));
}

// The fixture's answers with the first one replaced, so entries made for two handles differ in the
// handle and can be told apart by it.
FormAnswers AnswersOf(const std::string& handle) {
    FormAnswers answers;
    std::copy(kFormAnswers.begin(), kFormAnswers.end(), answers.begin());
    answers[0] = handle;
    return answers;
}

// The pictures are for a person to look at; no test compares them.
void Keep(const std::string& png, const std::string& name) {
    std::filesystem::path file = TestOutputDirectory() / name;
    std::ofstream(file, std::ios::binary) << png;
    std::cout << "screenshot: " << file.string() << "\n";
}

// A table's body as rows of cells' texts.
std::string TableRows(const std::string& table) {
    // Returns a JavaScript expression, not its result, so that callers can add to it, as in
    // ".length === 2" or "[1][6] === 'read'". Rows and cells count from 0 there: [1][6] is the
    // seventh cell of the second row.
    return "[...document.querySelectorAll('#" + table +
           " tbody tr')].map(row => [...row.cells].map(cell => cell.textContent))";
}

// GoogleTest builds a new fixture for each test, so each has its own board_. SetUp does not start
// the board, because the tests first put in place what it should find: a password, entries in the
// log, or no password at all.
class SysopPage : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
    }
    // Port 0 lets the system pick a free port, so port_ and url_ are known after the start and
    // have to be taken again at each one. An ASSERT that fails here leaves this function and not
    // the test, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    void StartBoard(int nodes = 2) {
        ASSERT_TRUE(board_.Start(nodes, {"--sysop", "127.0.0.1:0"}));
        ASSERT_NE(board_.SysopPort(), 0) << board_.StartLine();
        port_ = board_.SysopPort();
        url_ = Origin(port_) + "/";
    }
    // The board has to exit with status 0 on SIGTERM before it is started again. The new run may
    // get another port, so a page opened earlier is out of date and LogIn has to open url_ again.
    void Restart() {
        board_.Signal(SIGTERM);
        ASSERT_EQ(board_.Wait(), 0);
        ASSERT_NO_FATAL_FAILURE(StartBoard());
    }
    std::filesystem::path Log() const { return board_.DoorFolder() / "APPLY.LOG"; }
    // Appends what the tests expect the log to hold for one application: the spacers, then the
    // entry. The temporary stream is closed at the end of the statement, so the bytes are in the
    // file when this returns. It is used before the board starts and also while it runs.
    void AppendApplication(const std::string& handle) {
        std::ofstream(Log(), std::ios::binary | std::ios::app) << kExpectedSpacers
                                                               << ExpectedEntryText(AnswersOf(handle), "the Board");
    }
    // A login by hand: the session's cookie and its forgery token.
    std::pair<std::string, std::string> LogInByHand(const Headers& extra = {}) {
        // The same Origin that the page's own script would send. The `extra` headers come later in
        // the list, so in Ask they win over these where the names are equal.
        Headers headers{{"Origin", Origin(port_)}, {"Content-Type", "application/json"}};
        headers.insert(headers.end(), extra.begin(), extra.end());
        Reply reply = Ask(port_, http::verb::post, "/login", headers, json{{"password", kPassword}}.dump());
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // this function has one to return.
        EXPECT_EQ(reply.status, 200) << reply.body;
        return {reply.Cookie(), reply.Json().value("token", "")};
    }

    RunningBoard board_;
    uint16_t port_ = 0;
    std::string url_;
};

// Adds a browser to the board, and a check after the test body: the browser must have noted no
// problem while the page was used, except refusals that the test announced in refusalsShown_.
class SysopPageInBrowser : public SysopPage {
protected:
    void SetUp() override {
        SysopPage::SetUp();
        // GTEST_SKIP in the base class returns from that SetUp alone, so the skip has to be
        // checked for here before going on.
        if (IsSkipped()) return;
        if (!browser_.Failure().empty()) GTEST_SKIP() << browser_.Failure();
    }
    void TearDown() override {
        // GoogleTest runs TearDown after a skip in SetUp as well, and then there is no page whose
        // problems would count.
        if (IsSkipped()) return;
        std::vector<std::string> problems = browser_.Problems();
        // The check for an empty refusalsShown_ matters: find of an empty string succeeds in every
        // string, so without it a test that announced nothing would have all its problems erased.
        std::erase_if(problems, [this](const std::string& problem) {
            return !refusalsShown_.empty() && problem.find(refusalsShown_) != std::string::npos;
        });
        EXPECT_EQ(problems, std::vector<std::string>{}) << "no policy violation, no script error";
    }
    void TypePassword(const std::string& password) {
        // Keys go to the element that has the focus, so the form has to be visible and its field
        // focused before typing. Enter then sends the form.
        ASSERT_TRUE(browser_.WaitUntil("!document.getElementById('login').hidden"));
        browser_.Evaluate("document.getElementById('password').focus()");
        browser_.Type(password);
        browser_.Press(Chromium::Special::Enter);
    }
    void LogIn() {
        // Opens the page anew, which also makes it fit for use after Restart. A login that worked
        // is known by the console being shown; if it stays hidden, the failure message carries the
        // error the page displayed.
        ASSERT_TRUE(browser_.Open(url_)) << browser_.Failure();
        ASSERT_NO_FATAL_FAILURE(TypePassword(kPassword));
        ASSERT_TRUE(browser_.WaitUntil("!document.getElementById('console').hidden"))
            << browser_.Evaluate("document.getElementById('login-error').textContent");
    }
    // The name goes into the selector without quotes, so it has to be a plain word such as calls.
    void ShowTab(const std::string& tab) { browser_.Click("button[data-tab=" + tab + "]"); }

    Chromium browser_;
    std::string refusalsShown_;  // the browser's notes of refused requests to this path are the test's point
};

// Runs passwd in tmux windows, since prompts and missing echo can be seen on a terminal and not
// through the pipe SetPassword uses. One window per case, all with the same home folder.
TEST_F(SysopPage, PasswdAsksTwiceWithoutEchoInATerminalAndRefusesAnEmptyOrDifferentOne) {
    if (!TmuxWindows::Installed()) GTEST_SKIP() << "tmux is not installed";
    TmuxWindows tmux("sysop-passwd");
    std::filesystem::path home = board_.DoorFolder() / "state";
    auto run = [&](int window) {
        // The inner sh expands $?, so the screen shows the exit status of passwd. The sleep keeps
        // the window open after that, so its text can still be read.
        tmux.Open(window, "sh -c '" + kBoard + " passwd --home " + home.string() + "; echo status $?; sleep 60'");
        return tmux.WaitFor(window, "New sysop password:");
    };
    struct Case {
        const char* first;
        const char* second;
        const char* said;
    };
    const Case cases[] = {
        {"", "", "an empty password is refused"},
        {"one thing", "another", "the two passwords differ"},
        {"Sysop's own 7", "Sysop's own 7", "status 0"},
    };
    // The order of the cases matters: the two refused ones come first, so the check that no
    // password file exists is made before the third case creates it.
    for (int window = 0; window < int(std::size(cases)); ++window) {
        const Case& one = cases[window];
        EXPECT_NE(run(window).find("New sysop password:"), std::string::npos);
        tmux.TypeLine(window, one.first);
        tmux.WaitFor(window, "The same password again:");
        tmux.TypeLine(window, one.second);
        std::string screen = tmux.WaitFor(window, "status ");
        EXPECT_NE(screen.find(one.said), std::string::npos) << screen;
        // An empty password would be found in any screen, so the check for echo is left out for
        // it.
        if (*one.first) {
            EXPECT_EQ(screen.find(one.first), std::string::npos) << "echoed: " << screen;
        }
        // The accepted case is known by the text expected of it; the password file must exist
        // after that case and not after the others.
        bool set = std::string(one.said) == "status 0";
        EXPECT_EQ(std::filesystem::exists(board::sysop::PasswordPath(home)), set) << one.first;
    }
    struct stat status {};
    ASSERT_EQ(stat(board::sysop::PasswordPath(home).c_str(), &status), 0);
    // The mask drops the file type bits, which leaves the permissions: read and write for the
    // owner, nothing for anyone else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    board::sysop::PasswordRead read = board::sysop::ReadPasswordFile(board::sysop::PasswordPath(home));
    ASSERT_TRUE(read.hash) << read.error;
    // The file is read back as a hash, so the check is that the typed password matches it and not
    // that the texts are equal.
    EXPECT_TRUE(board::sysop::PasswordMatches(*read.hash, kPassword));
}

TEST_F(SysopPageInBrowser, TheSysopLogsInAndSeesTwoTelnetCallersOnTheNodesAndThenTheirCalls) {
    ASSERT_EQ(SetPassword(board_.DoorFolder(), kPassword, kPassword), 0);
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    TelnetCaller first, second;
    // Two loopback addresses, so that the callers can be told apart in the page's tables and in
    // the board's own lines.
    ASSERT_TRUE(first.ConnectToForm(board_.Port(), "127.0.0.2"));
    ASSERT_TRUE(second.ConnectToForm(board_.Port(), "127.0.0.3"));
    ASSERT_NO_FATAL_FAILURE(LogIn());

    // The page fills its table in its own time, so the test waits for both rows to say Guest
    // before it reads the cells.
    ASSERT_TRUE(browser_.WaitUntil(TableRows("node-table") + ".filter(row => row[1] === 'Guest').length === 2"))
        << browser_.Evaluate(TableRows("node-table")).dump();
    json nodes = browser_.Evaluate(TableRows("node-table"));
    ASSERT_EQ(nodes.size(), 2u);
    for (int node = 0; node < 2; ++node) {
        EXPECT_EQ(nodes[node][0], std::to_string(node + 1));
        EXPECT_EQ(nodes[node][2], "telnet");
        EXPECT_EQ(nodes[node][4], "0") << "minutes on the line";
    }
    // Either caller may have got either node, so the two address cells are joined and searched
    // together.
    std::string addresses = nodes[0][3].get<std::string>() + " " + nodes[1][3].get<std::string>();
    EXPECT_NE(addresses.find("127.0.0.2"), std::string::npos) << addresses;
    EXPECT_NE(addresses.find("127.0.0.3"), std::string::npos) << addresses;
    Keep(browser_.Screenshot(), "sysop-nodes.png");

    first.HangUp();
    ASSERT_NE(board_.LineWith("127.0.0.2"), "");
    EXPECT_TRUE(browser_.WaitUntil(TableRows("node-table") + ".filter(row => row[1] === 'free').length === 1"))
        << "the node is free again";
    ShowTab("calls");
    // One row and not two: the second caller is still on the line, and a call is listed once it
    // has ended.
    ASSERT_TRUE(browser_.WaitUntil(TableRows("call-table") + ".length === 1"));
    json calls = browser_.Evaluate(TableRows("call-table"));
    EXPECT_NE(calls[0][2].get<std::string>().find("127.0.0.2"), std::string::npos) << calls.dump();

    second.HangUp();
    ASSERT_NE(board_.LineWith("127.0.0.3"), "");
    // The tab is not opened again and the page is not reloaded, so the second row has to arrive
    // through the page's own refresh.
    ASSERT_TRUE(browser_.WaitUntil(TableRows("call-table") + ".length === 2")) << "refreshed";
    calls = browser_.Evaluate(TableRows("call-table"));
    EXPECT_NE(calls[0][2].get<std::string>().find("127.0.0.3"), std::string::npos) << "newest first";
    // Taken from the page instead of written down here. The filter below expects this text to
    // leave both calls, so both must have ended at the same level.
    std::string level = calls[0][5];
    // Each filter as the sysop types it, and the calls it leaves.
    const std::vector<std::tuple<const char*, std::string, size_t>> filters = {
        {"filter-address", "127.0.0.2", 1}, {"filter-address", "", 2}, {"filter-node", "2", 1},
        {"filter-node", "9", 0},            {"filter-node", "", 2},    {"filter-level", level, 2},
        {"filter-level", "busy", 0},        {"filter-level", "", 2},
    };
    for (const auto& [field, text, left] : filters) {
        // Setting `value` from a script fires no event, so the input event the page listens for is
        // sent by hand. dump() turns the text into a quoted literal that JavaScript can read.
        browser_.Evaluate("(() => { const f = document.getElementById('" + std::string(field) + "'); f.value = " +
                          json(text).dump() + "; f.dispatchEvent(new Event('input', {bubbles: true})); })()");
        EXPECT_EQ(browser_.Evaluate(TableRows("call-table") + ".length"), left) << field << " " << text;
    }
    Keep(browser_.Screenshot(), "sysop-calls.png");
}

TEST_F(SysopPageInBrowser, AMarkOutlivesARestartAsTheLogGrowsAndTheExportIsTheSameAsTheTools) {
    ASSERT_EQ(SetPassword(board_.DoorFolder(), kPassword, kPassword), 0);
    // Written before the board starts, so the page has two applications to list at the first
    // login.
    AppendApplication("First Caller");
    AppendApplication("Second Caller");
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ShowTab("applications");
    ASSERT_TRUE(browser_.WaitUntil(TableRows("application-table") + ".length === 2"));
    // nth-child counts from 1, so this is the row that TableRows gives as [1].
    browser_.Click("#application-table tbody tr:nth-child(2)");
    // The mark is for the application on display, so the test waits for the second one's text
    // before it changes anything.
    ASSERT_TRUE(browser_.WaitUntil("document.getElementById('application-text').textContent.includes('Second Caller')"));
    browser_.Evaluate("document.getElementById('mark').value = 'read'");
    browser_.Evaluate("document.getElementById('note').focus()");
    browser_.Type("called back");
    browser_.Click("#save-mark");
    ASSERT_TRUE(browser_.WaitUntil("document.getElementById('mark-saved').textContent.startsWith('saved')"))
        << browser_.Evaluate("document.getElementById('mark-saved').textContent");
    ASSERT_TRUE(browser_.WaitUntil(TableRows("application-table") + "[1][6] === 'read'"));
    Keep(browser_.Screenshot(), "sysop-application.png");
    // Taken after the page said that the mark was saved. If saving wrote to the log at some later
    // moment, the comparison after the restart would show it.
    std::string log = FileBytes(Log());

    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_EQ(FileBytes(Log()), log) << "the mark is not in the log";
    // The log grows while the board runs. The mark then has to be found on the second row, with
    // the new third row and the untouched first one both "new".
    AppendApplication("Third Caller");
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ShowTab("applications");
    ASSERT_TRUE(browser_.WaitUntil(TableRows("application-table") + ".length === 3"));
    json rows = browser_.Evaluate(TableRows("application-table"));
    EXPECT_EQ(rows[0][6], "new");
    EXPECT_EQ(rows[1][6], "read");
    EXPECT_EQ(rows[2][6], "new");
    browser_.Click("#application-table tbody tr:nth-child(2)");
    // The note comes back with the mark, though the page was loaded anew and the board restarted
    // since it was typed.
    ASSERT_TRUE(browser_.WaitUntil("document.getElementById('note').value === 'called back'"));

    // Fetched from inside the page, so the browser sends the session's cookie along, and the link
    // tested is the one the sysop would click.
    std::string csv = browser_.Evaluate("fetch(document.getElementById('export-csv').href).then(r => r.text())");
    EXPECT_EQ(csv, Shell(kLogTool + " export " + Quote(Log().string()) + " --csv"));
    EXPECT_EQ(Count(csv, "Third Caller"), 1u);
    // Evaluate gives the export as a JSON string, so its text is taken out first and then parsed
    // as JSON of its own.
    json exported = json::parse(
        browser_.Evaluate("fetch(document.getElementById('export-json').href).then(r => r.text())").get<std::string>());
    EXPECT_EQ(exported.size(), 3u);
}

TEST_F(SysopPageInBrowser, AWrongPasswordIsRefusedAndTheNextAttemptsWait) {
    ASSERT_EQ(SetPassword(board_.DoorFolder(), kPassword, kPassword), 0);
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    ASSERT_TRUE(browser_.Open(url_)) << browser_.Failure();
    // The browser notes requests that were refused, and TearDown would fail the test on them.
    // Those that name /login are expected here.
    refusalsShown_ = "/login";
    const std::string error = "document.getElementById('login-error').textContent";
    for (int attempt = 1; attempt <= 4; ++attempt) {
        // Text left from the attempt before would satisfy the wait for an error at once, and the
        // old message would be judged as the new one.
        browser_.Evaluate("document.getElementById('login-error').textContent = ''");
        ASSERT_NO_FATAL_FAILURE(TypePassword("not it"));
        ASSERT_TRUE(browser_.WaitUntil(error + " !== ''"));
        std::string said = browser_.Evaluate(error);
        // The first three attempts are judged and refused as wrong. The third failure starts a
        // wait of one second, and the fourth attempt falls within it, so it gets the other
        // message.
        EXPECT_EQ(said.starts_with("too many wrong passwords"), attempt == 4) << attempt << ": " << said;
        EXPECT_EQ(said == "wrong password", attempt < 4) << attempt << ": " << said;
    }
    EXPECT_TRUE(browser_.Evaluate("document.getElementById('console').hidden"));
    EXPECT_NE(board_.LineWith("sysop login refused from 127.0.0.1: wrong password"), "");
}

TEST_F(SysopPage, TheSlowdownIsPerAddressAndSaysHowLongToWait) {
    ASSERT_EQ(SetPassword(board_.DoorFolder(), kPassword, kPassword), 0);
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    Headers page{{"Origin", Origin(port_)}};
    std::string wrong = json{{"password", "not it"}}.dump();
    // Three failures, the number after which waiting begins; all three still get the plain 401.
    for (int attempt = 1; attempt <= 3; ++attempt)
        EXPECT_EQ(Ask(port_, http::verb::post, "/login", page, wrong).status, 401) << attempt;
    // Sent at once, within the second of waiting. No cookie may come with the 429, or the right
    // password would have opened a session after all.
    Reply locked = Ask(port_, http::verb::post, "/login", page, json{{"password", kPassword}}.dump());
    EXPECT_EQ(locked.status, 429) << "even the right password waits";
    EXPECT_EQ(locked.Header("retry-after"), "1");
    EXPECT_EQ(locked.Header("set-cookie"), "");

    // The same board from another loopback address is not held up.
    Reply elsewhere;
    {
        // Written out instead of calling Ask, which has no way to choose the address it connects
        // from. The socket has to be opened and bound before it connects; port 0 lets the system
        // choose the local port. These blocking calls throw on an error.
        asio::io_context io;
        beast::tcp_stream stream(io);
        stream.socket().open(asio::ip::tcp::v4());
        stream.socket().bind({asio::ip::make_address("127.0.0.9"), 0});
        stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
        http::request<http::string_body> request(http::verb::post, "/login", 11);
        request.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
        request.body() = json{{"password", kPassword}}.dump();
        request.prepare_payload();
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        elsewhere.status = int(response.result_int());
    }
    EXPECT_EQ(elsewhere.status, 200);

    // Sleeps for as long as the board said and no longer, so this also checks that the advice in
    // Retry-After is enough.
    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(locked.Header("retry-after"))));
    EXPECT_EQ(Ask(port_, http::verb::post, "/login", page, json{{"password", kPassword}}.dump()).status, 200)
        << "let in once the wait it was told is over";
}

TEST_F(SysopPage, ForgedRequestsOtherSitesWebSocketsAndEndedSessionsAreRefused) {
    ASSERT_EQ(SetPassword(board_.DoorFolder(), kPassword, kPassword), 0);
    AppendApplication("First Caller");
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    // This one session serves the whole table below and ends with the logout, so the refusals in
    // between must not end it.
    auto [cookie, token] = LogInByHand();
    ASSERT_FALSE(cookie.empty());
    // A real key from the board, so the body of the mark is valid and a refusal has to come from
    // the headers sent with it.
    std::string key = Ask(port_, http::verb::get, "/applications.json", {{"Cookie", cookie}})
                          .Json()["applications"][0]["key"];
    std::string mark = json{{"key", key}, {"mark", "read"}, {"note", ""}}.dump();
    const std::string evil = "http://evil.example";
    // What a client sends to ask for a WebSocket, without an Origin, so that the cases can add a
    // foreign one, the page's own or none.
    const Headers upgrade{{"Connection", "Upgrade"}, {"Upgrade", "websocket"}, {"Sec-WebSocket-Version", "13"},
                          {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    // Takes its first argument by value, so `upgrade` stays as it is from case to case.
    auto with = [](Headers headers, const Headers& more) {
        headers.insert(headers.end(), more.begin(), more.end());
        return headers;
    };
    struct Case {
        const char* what;
        http::verb method;
        const char* target;
        Headers headers;
        std::string body;
        int status;
    };
    // The first case is the measure for the rest: cookie, token and body are accepted together, so
    // the 403 of a later mark comes from what was changed in it. 401 stands for no valid session,
    // 421 for a Host that is not the board's, 413 for a body that is too long. A WebSocket without
    // an Origin gets 403, though the login in the slowdown test is accepted without one.
    const std::vector<Case> cases = {
        {"the mark with its token", http::verb::post, "/marks",
         {{"Cookie", cookie}, {"X-Sysop-Token", token}, {"Origin", Origin(port_)}}, mark, 200},
        {"a mark without the token", http::verb::post, "/marks", {{"Cookie", cookie}, {"Origin", Origin(port_)}}, mark, 403},
        {"a mark with another token", http::verb::post, "/marks",
         {{"Cookie", cookie}, {"X-Sysop-Token", std::string(64, '0')}}, mark, 403},
        {"a mark from another site's page", http::verb::post, "/marks",
         {{"Cookie", cookie}, {"X-Sysop-Token", token}, {"Origin", evil}}, mark, 403},
        {"a mark another site sent", http::verb::post, "/marks",
         {{"Cookie", cookie}, {"X-Sysop-Token", token}, {"Sec-Fetch-Site", "cross-site"}}, mark, 403},
        {"a login from another site's page", http::verb::post, "/login", {{"Origin", evil}},
         json{{"password", kPassword}}.dump(), 403},
        {"the nodes without a session", http::verb::get, "/nodes.json", {}, "", 401},
        {"the nodes with a made-up session", http::verb::get, "/nodes.json", {{"Cookie", "varnoll_sysop=" + token}}, "",
         401},
        {"the export without a session", http::verb::get, "/export.csv", {}, "", 401},
        {"a WebSocket from another site", http::verb::get, "/node/1",
         with(upgrade, {{"Cookie", cookie}, {"Origin", evil}}), "", 403},
        {"a WebSocket naming no page", http::verb::get, "/node/1", with(upgrade, {{"Cookie", cookie}}), "", 403},
        {"a WebSocket of this page without a session", http::verb::get, "/node/1",
         with(upgrade, {{"Origin", Origin(port_)}}), "", 401},
        {"a site whose name points here", http::verb::get, "/", {{"Host", "evil.example"}}, "", 421},
        {"a body past the bound", http::verb::post, "/marks",
         {{"Cookie", cookie}, {"X-Sysop-Token", token}}, std::string(64 * 1024, 'x'), 413},
    };
    for (const Case& one : cases) {
        Reply reply = Ask(port_, one.method, one.target, one.headers, one.body);
        EXPECT_EQ(reply.status, one.status) << one.what << ": " << reply.body;
    }

    Reply page = Ask(port_, http::verb::get, "/");
    EXPECT_EQ(page.status, 200);
    // Scripts may come from the page's own address alone. An 'unsafe-inline' anywhere in the
    // policy would let injected script run, so the whole text is searched for it, and the page
    // itself must hold no inline script.
    std::string policy = page.Header("content-security-policy");
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
    EXPECT_EQ(page.body.find("<script>"), std::string::npos) << "no inline script";

    // A second session beside the first, kept for the last check: logging out of one must leave
    // the other alone.
    Reply login = Ask(port_, http::verb::post, "/login", {{"Origin", Origin(port_)}}, json{{"password", kPassword}}.dump());
    std::string attributes = login.Header("set-cookie");
    for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/"})
        EXPECT_NE(attributes.find(attribute), std::string::npos) << attributes;
    // Browsers keep a Secure cookie for https, so it is left out on plain http. The TLS test
    // expects the opposite.
    EXPECT_EQ(attributes.find("Secure"), std::string::npos) << "plain http";

    // After the logout the same cookie and token are tried again. The mark is the request that got
    // 200 in the table; now it gets 401, so the session ended on the board and not just in the
    // browser.
    EXPECT_EQ(Ask(port_, http::verb::post, "/logout", {{"Cookie", cookie}, {"X-Sysop-Token", token}}).status, 200);
    EXPECT_EQ(Ask(port_, http::verb::get, "/nodes.json", {{"Cookie", cookie}}).status, 401) << "after logout";
    EXPECT_EQ(Ask(port_, http::verb::get, "/session", {{"Cookie", cookie}}).Json()["token"], nullptr);
    EXPECT_EQ(Ask(port_, http::verb::post, "/marks", {{"Cookie", cookie}, {"X-Sysop-Token", token}}, mark).status, 401);
    EXPECT_EQ(Ask(port_, http::verb::get, "/nodes.json", {{"Cookie", login.Cookie()}}).status, 200)
        << "the other session goes on";
}

TEST_F(SysopPage, WithoutAPasswordThereIsNoPageUntilOneIsSetAndTheBoardIsToldOnSighup) {
    // StartBoard passes without a password, so the port is open even while the page is off. The
    // requests below get an answer, 503, and not a failed connection.
    ASSERT_NO_FATAL_FAILURE(StartBoard());
    EXPECT_NE(board_.LinesSoFar().front().find("sysop page off: no password set"), std::string::npos)
        << board_.LinesSoFar().front();
    for (const char* target : {"/", "/sysop.js", "/nodes.json"})
        EXPECT_EQ(Ask(port_, http::verb::get, target).status, 503) << target;
    // An empty password must not match the missing one: the answer is 503, the same as for the
    // pages, and not a login.
    EXPECT_EQ(Ask(port_, http::verb::post, "/login", {}, json{{"password", ""}}.dump()).status, 503);

    ASSERT_EQ(SetPassword(board_.DoorFolder(), kPassword, kPassword), 0);
    board_.Signal(SIGHUP);
    // The signal is handled while the test goes on, so the board's line is looked for before the
    // page is asked again.
    ASSERT_NE(board_.LineWith("sysop page on: the password is read from"), "");
    EXPECT_EQ(Ask(port_, http::verb::get, "/").status, 200);
    auto [cookie, token] = LogInByHand();
    EXPECT_EQ(Ask(port_, http::verb::get, "/nodes.json", {{"Cookie", cookie}}).status, 200);
}

}  // namespace

namespace {

// A self-signed certificate for 127.0.0.1 made by openssl in `folder`: NAME.pem and NAME.key.
bool MakeCertificate(const std::filesystem::path& folder, const std::string& name) {
    // The steps are joined by &&, so "made" is printed if openssl and chmod both worked. -nodes
    // leaves the key without a passphrase, which nobody would be there to type. The subjectAltName
    // carries the IP address, because clients check the address they connect to against it.
    std::string made = Shell("cd " + Quote(folder.string()) +
                             " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2"
                             " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                             name + ".key -out " + name + ".pem 2>/dev/null && chmod 600 " + name + ".key && echo made");
    return made == "made\n";
}

// curl on https, trusting only `ca`: the answer's head and body, or its error.
std::string Curl(const std::filesystem::path& ca, uint16_t port, const std::string& arguments) {
    // -i puts the head of the answer into the output, where the tests look for the status line and
    // the headers. -S with 2>&1 brings curl's error into the same text, so a refused certificate
    // gives a string without "HTTP/1.1 200". `arguments` is shell text and must come already
    // quoted.
    return Shell("curl -sS -i --max-time 10 --cacert " + Quote(ca.string()) + " " + arguments +
                 " https://127.0.0.1:" + std::to_string(port) + "/login 2>&1");
}

TEST_F(SysopPage, UnderTlsThePageIsHttpsItsCookieSecureAndARenewedCertificateIsTakenOnSighup) {
    for (const char* program : {"openssl", "curl"})
        if (Shell(std::string("command -v ") + program).empty()) GTEST_SKIP() << program << " is not installed";
    std::filesystem::path folder = board_.DoorFolder().parent_path();
    ASSERT_TRUE(MakeCertificate(folder, "first") && MakeCertificate(folder, "renewed"));
    ASSERT_EQ(SetPassword(board_.DoorFolder(), kPassword, kPassword), 0);
    // The board is given the names board.pem and board.key, so the renewal can replace the files
    // under the paths it already knows.
    std::filesystem::copy_file(folder / "first.pem", folder / "board.pem");
    std::filesystem::copy_file(folder / "first.key", folder / "board.key");
    // Started directly and not through StartBoard, since it needs more arguments. port_ and url_
    // are therefore not set, and the test keeps the port in a variable of its own.
    ASSERT_TRUE(board_.Start(2, {"--sysop", "127.0.0.1:0", "--web", "127.0.0.1:0", "--web-tls",
                                 (folder / "board.pem").string(), (folder / "board.key").string()}));
    ASSERT_NE(board_.StartLine().find("sysop on https://127.0.0.1:"), std::string::npos) << board_.StartLine();
    uint16_t port = board_.SysopPort();
    std::string login = "-X POST -H 'Origin: https://127.0.0.1:" + std::to_string(port) + "' -d " +
                        Quote(json{{"password", kPassword}}.dump());

    // A self-signed certificate is its own authority, so this succeeds if the board presents
    // first.pem and fails with any other.
    std::string answer = Curl(folder / "first.pem", port, login);
    EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
    EXPECT_NE(answer.find("; HttpOnly; SameSite=Strict; Secure"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Strict-Transport-Security: max-age="), std::string::npos) << answer;
    // curl writes 000 for the status when no HTTP answer came at all, so even a redirect to https
    // would fail this check.
    EXPECT_EQ(Shell("curl -s -o /dev/null -w '%{http_code}' --max-time 10 http://127.0.0.1:" + std::to_string(port) +
                    "/ 2>/dev/null"),
              "000")
        << "no plain HTTP on the sysop's https port";

    // Both files are replaced before the signal, so that the board reads a certificate and a key
    // that belong together. copy_file fails on an existing file unless told to overwrite it.
    std::filesystem::copy_file(folder / "renewed.pem", folder / "board.pem",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(folder / "renewed.key", folder / "board.key",
                               std::filesystem::copy_options::overwrite_existing);
    board_.Signal(SIGHUP);
    ASSERT_NE(board_.LineWith("certificate re-read"), "");
    // The pair of checks shows the change: the renewed certificate is now accepted, and a client
    // that trusts the first one alone no longer gets through.
    answer = Curl(folder / "renewed.pem", port, login);
    EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << "the renewed certificate: " << answer;
    EXPECT_EQ(Curl(folder / "first.pem", port, login).find("HTTP/1.1 200"), std::string::npos)
        << "the old one is gone";
}

}  // namespace
