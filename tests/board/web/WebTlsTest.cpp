// build/varnoll-board on https with a certificate chain made in the test (a
// root, an intermediate and the board's own), called by curl, openssl
// s_client and Chromium; its certificate renewed on SIGHUP under a call; and
// --web-proxied behind Debian's nginx, which names the caller.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/Chromium.h"
#include "fixtures/FormAnswers.h"
#include "fixtures/LoopbackListener.h"
#include "fixtures/RunningBoard.h"
#include "fixtures/Shell.h"
#include "fixtures/WebSocketCaller.h"

namespace {

namespace fs = std::filesystem;

const std::string kFormDrawn =
    "boardTerminal.buffer.active.cursorY === 11 && boardTerminal.buffer.active.cursorX === 9";
const std::string kStatus = "document.getElementById('status').dataset.state";

bool OnPath(const std::string& program) { return !Shell("command -v " + program + " 2>/dev/null").empty(); }

std::string Run(const fs::path& folder, const std::string& command) {
    return Shell("cd " + Quote(folder.string()) + " && { " + command + " ; } 2>&1");
}

// A root, an intermediate under it and server certificates for 127.0.0.1
// under that, as a certificate service issues them: the leaf, then the
// intermediate, in one PEM file; each key readable by its owner only.
class TestCa {
public:
    TestCa() {
        std::string pattern = (fs::temp_directory_path() / "varnoll-ca-XXXXXX").string();
        if (mkdtemp(pattern.data())) folder_ = pattern;
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        Run(folder_, "openssl req -x509 " + key + " -keyout root.key -out root.pem -days 2 -subj '/CN=Test Root'"
                     " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
        std::ofstream(folder_ / "mid.ext") << "basicConstraints=critical,CA:TRUE,pathlen:0\n"
                                              "keyUsage=critical,keyCertSign\n";
        Run(folder_, "openssl req " + key + " -keyout mid.key -out mid.csr -subj '/CN=Test Intermediate' && "
                     "openssl x509 -req -in mid.csr -CA root.pem -CAkey root.key -CAcreateserial -days 2"
                     " -extfile mid.ext -out mid.pem");
    }
    ~TestCa() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // NAME.chain.pem and NAME.key for 127.0.0.1 and localhost; false when openssl failed.
    bool Issue(const std::string& name) {
        std::ofstream(folder_ / "leaf.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                               "extendedKeyUsage=serverAuth\n";
        std::string out = Run(folder_, "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
                                           name + ".key -out " + name + ".csr -subj /CN=" + name +
                                           " && openssl x509 -req -in " + name +
                                           ".csr -CA mid.pem -CAkey mid.key -CAcreateserial -days 2"
                                           " -extfile leaf.ext -out " + name + ".pem && cat " + name +
                                           ".pem mid.pem > " + name + ".chain.pem && chmod 600 " + name + ".key");
        return fs::exists(Chain(name)) && fs::exists(Key(name)) ? true : (failure_ = out, false);
    }
    fs::path Chain(const std::string& name) const { return folder_ / (name + ".chain.pem"); }
    fs::path Key(const std::string& name) const { return folder_ / (name + ".key"); }
    fs::path Root() const { return folder_ / "root.pem"; }
    const fs::path& Folder() const { return folder_; }
    const std::string& Failure() const { return failure_; }
    // What Chromium's --ignore-certificate-errors-spki-list takes for the certificate.
    std::string SpkiHash(const std::string& name) const {
        std::string hash = Run(folder_, "openssl x509 -in " + name + ".pem -pubkey -noout | openssl pkey -pubin"
                                        " -outform der | openssl dgst -sha256 -binary | base64");
        return hash.substr(0, hash.find('\n'));
    }

private:
    fs::path folder_;
    std::string failure_;
};

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A port nothing listens on at this moment, for a program that must be told
// one; another may take it before that program binds it, a race accepted here.
uint16_t FreePort() {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

bool Listening(uint16_t port) {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

std::string Curl(const TestCa& ca, const std::string& arguments) {
    return Shell("curl -sS --max-time 10 -D - -o /dev/null --cacert " + Quote(ca.Root().string()) + " " + arguments +
                 " 2>&1");
}

// Whose certificate the port shows, or why the handshake failed.
std::string Handshake(uint16_t port, const std::string& version) {
    return Shell("openssl s_client -connect 127.0.0.1:" + std::to_string(port) + " " + version +
                 " </dev/null 2>&1 | grep -E '^subject=|alert|no protocols|handshake failure|Cipher is'");
}

class WebTls : public testing::Test {
protected:
    void SetUp() override {
        if (!RunningBoard::Built()) GTEST_SKIP() << "varnoll-board is not built";
        for (const char* program : {"openssl", "curl"})
            if (!OnPath(program)) GTEST_SKIP() << program << " is not installed (scripts/install-deps)";
        ASSERT_TRUE(ca_.Issue("board")) << ca_.Failure();
    }
    void StartTlsBoard(int nodes, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{"--web", "127.0.0.1:0", "--web-tls", ca_.Chain("board").string(),
                                           ca_.Key("board").string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        ASSERT_TRUE(board_.Start(nodes, arguments, RunningBoard::Telnet::None)) << Joined(board_.LinesSoFar());
        ASSERT_NE(board_.LinesSoFar().back().find("web on https://127.0.0.1:"), std::string::npos);
        url_ = "https://127.0.0.1:" + std::to_string(board_.WebPort()) + "/";
    }
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }

    TestCa ca_;
    RunningBoard board_;
    std::string url_;
};

TEST_F(WebTls, ThePageComesOverHttpsWithHstsAndOnlyTls12And13AreSpoken) {
    ASSERT_NO_FATAL_FAILURE(StartTlsBoard(1));
    std::string answer = Curl(ca_, url_);
    EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Strict-Transport-Security: max-age=31536000"), std::string::npos) << answer;
    EXPECT_NE(answer.find("wss://127.0.0.1:" + std::to_string(board_.WebPort())), std::string::npos)
        << "the policy lets the page open its wss line: " << answer;

    // The client is let offer the old versions, so that the refusal is the board's.
    struct Version {
        const char* option;
        const char* shown;
    };
    for (Version version : {Version{"-tls1", "alert protocol version"}, {"-tls1_1", "alert protocol version"},
                            {"-tls1_2", "subject=CN = board"}, {"-tls1_3", "subject=CN = board"}}) {
        std::string shown = Handshake(board_.WebPort(), std::string(version.option) + " -cipher DEFAULT@SECLEVEL=0");
        EXPECT_NE(shown.find(version.shown), std::string::npos) << version.option << "\n" << shown;
    }

    // Plain HTTP on the TLS port is told so, and the board goes on serving.
    std::string plain = Shell("curl -sS --max-time 10 -i http://127.0.0.1:" + std::to_string(board_.WebPort()) +
                              "/ 2>&1");
    EXPECT_NE(plain.find("HTTP/1.1 400"), std::string::npos) << plain;
    EXPECT_NE(plain.find("This port speaks https"), std::string::npos) << plain;
    EXPECT_NE(Curl(ca_, url_).find("HTTP/1.1 200"), std::string::npos);
}

// Many clients at once, a third of them killed in the middle of their
// handshake, another third sending garbage, while SIGHUPs renew the context:
// every whole client gets the page, and the board goes on.
TEST_F(WebTls, ClientsDyingInTheirHandshakesLeaveTheOthersServed) {
    ASSERT_NO_FATAL_FAILURE(StartTlsBoard(1, {"--connections-per-address", "200", "--web-connections", "200"}));
    std::string port = std::to_string(board_.WebPort());
    std::string script = "for i in $(seq 1 16); do "
                         "curl -s -o /dev/null -w '%{http_code}\\n' --max-time 20 --cacert " +
                         Quote(ca_.Root().string()) + " " + url_ + " & "
                         "timeout -s KILL 0.0$i openssl s_client -connect 127.0.0.1:" + port +
                         " </dev/null >/dev/null 2>&1 & "
                         "head -c 3000 /dev/urandom | timeout 5 socat -u - TCP:127.0.0.1:" + port +
                         " 2>/dev/null & done; wait";
    for (int round = 0; round < 3; ++round) {
        std::thread renew([&] { board_.Signal(SIGHUP); });
        std::string codes = Shell(script);
        renew.join();
        EXPECT_EQ(Count(codes, "200\n"), 16u) << codes;
    }
    EXPECT_NE(Curl(ca_, url_).find("HTTP/1.1 200"), std::string::npos);
    EXPECT_EQ(::kill(board_.Pid(), 0), 0) << "the board is still up";
}

// A service manager's socket stands in for --web; TLS is spoken on it alike.
TEST_F(WebTls, APassedWebSocketSpeaksHttps) {
    uint16_t port = 0;
    int web = ListenOnLoopback(port);
    ASSERT_GE(web, 0);
    board_.PassSockets({{"web", web}});
    ASSERT_TRUE(board_.Start(1, {"--web-tls", ca_.Chain("board").string(), ca_.Key("board").string()},
                             RunningBoard::Telnet::None))
        << Joined(board_.LinesSoFar());
    ::close(web);
    EXPECT_EQ(board_.WebPort(), port);
    std::string page = Curl(ca_, "https://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_NE(page.find("HTTP/1.1 200"), std::string::npos) << page;
    EXPECT_NE(page.find("Strict-Transport-Security"), std::string::npos) << page;
}

TEST_F(WebTls, AKeyOthersMayReadOrAKeyOfAnotherCertificateKeepsTheBoardFromStarting) {
    ASSERT_TRUE(ca_.Issue("other")) << ca_.Failure();
    fs::path shared = ca_.Folder() / "shared.key";
    fs::copy_file(ca_.Key("board"), shared);
    ::chmod(shared.c_str(), 0640);
    struct Case {
        fs::path key;
        const char* said;
    };
    const std::string root = ::geteuid() == 0 ? " --allow-root" : "";
    for (const Case& bad : {Case{shared, "others may read the private key"}, {ca_.Key("other"), "not the key of"}}) {
        std::string said = Shell(std::string(VARNOLL_BINARY_DIR) + "/varnoll-board" + root + " --door " +
                                 Quote(board_.DoorFolder().string()) + " --nodes 1 --web 127.0.0.1:0 --web-tls " +
                                 Quote(ca_.Chain("board").string()) + " " + Quote(bad.key.string()) +
                                 " 2>&1; echo status $?");
        EXPECT_NE(said.find(bad.said), std::string::npos) << said;
        EXPECT_NE(said.find("status 1"), std::string::npos) << said;
    }
}

// The call made before a renewal goes on; new connections get the new
// certificate; a pair that does not match leaves the one in use.
TEST_F(WebTls, ABrowserCallsOverHttpsAndACertificateRenewedOnSighupLeavesTheCallUp) {
    ASSERT_TRUE(ca_.Issue("renewed")) << ca_.Failure();
    Chromium browser({"--ignore-certificate-errors-spki-list=" + ca_.SpkiHash("board") + "," +
                      ca_.SpkiHash("renewed")});
    if (!browser.Failure().empty()) GTEST_SKIP() << browser.Failure();
    ASSERT_NO_FATAL_FAILURE(StartTlsBoard(1));
    ASSERT_TRUE(browser.Open(url_)) << browser.Failure();
    ASSERT_TRUE(browser.WaitUntil(kStatus + " === 'connected'")) << browser.Evaluate(kStatus);
    ASSERT_TRUE(browser.WaitUntil(kFormDrawn)) << "the form over wss";

    fs::copy_file(ca_.Chain("renewed"), ca_.Chain("board"), fs::copy_options::overwrite_existing);
    fs::copy_file(ca_.Key("renewed"), ca_.Key("board"), fs::copy_options::overwrite_existing);
    board_.Signal(SIGHUP);
    EXPECT_NE(board_.LineWith("certificate re-read").find(ca_.Chain("board").string()), std::string::npos);
    EXPECT_NE(Handshake(board_.WebPort(), "").find("subject=CN = renewed"), std::string::npos);

    ASSERT_TRUE(ca_.Issue("stray")) << ca_.Failure();
    fs::copy_file(ca_.Key("stray"), ca_.Key("board"), fs::copy_options::overwrite_existing);
    board_.Signal(SIGHUP);
    EXPECT_NE(board_.LineWith("certificate kept as it was").find("not the key of"), std::string::npos);
    EXPECT_NE(Handshake(board_.WebPort(), "").find("subject=CN = renewed"), std::string::npos);

    for (const std::string& answer : kFormAnswers) {
        browser.Type(answer);
        browser.Press(Chromium::Special::Enter);
    }
    ASSERT_TRUE(browser.WaitUntil(kStatus + " === 'ended'")) << "the call outlived both re-reads";
    EXPECT_NE(board_.LineWith("node 1").find("error level 0 after"), std::string::npos);
    EXPECT_EQ(browser.Problems(), std::vector<std::string>{});
}

// Debian's nginx in front, run by the test as the README shows it: plain on
// one port (for the WebSocket caller) and TLS on another (for curl and Chromium).
class Nginx {
public:
    Nginx(const TestCa& ca, uint16_t board) : plain_(FreePort()), tls_(FreePort()) {
        folder_ = ca.Folder() / "nginx";
        fs::create_directories(folder_);
        std::string f = folder_.string();
        std::ofstream(folder_ / "nginx.conf")
            << "daemon off;\nmaster_process off;\npid " << f << "/nginx.pid;\nerror_log " << f << "/error.log;\n"
            << "events {}\nhttp {\n  access_log off;\n"
            << "  client_body_temp_path " << f << "/body;\n  proxy_temp_path " << f << "/proxy;\n"
            << "  fastcgi_temp_path " << f << "/fastcgi;\n  uwsgi_temp_path " << f << "/uwsgi;\n"
            << "  scgi_temp_path " << f << "/scgi;\n"
            << "  map $http_upgrade $connection_upgrade { default upgrade; '' close; }\n"
            << "  server {\n    listen 127.0.0.1:" << plain_ << ";\n    listen 127.0.0.1:" << tls_ << " ssl;\n"
            << "    ssl_certificate " << ca.Chain("board").string() << ";\n"
            << "    ssl_certificate_key " << ca.Key("board").string() << ";\n"
            << "    location / {\n      proxy_pass http://127.0.0.1:" << board << ";\n"
            << "      proxy_http_version 1.1;\n"
            << "      proxy_set_header Upgrade $http_upgrade;\n"
            << "      proxy_set_header Connection $connection_upgrade;\n"
            << "      proxy_set_header Host $http_host;\n"
            << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
            << "      proxy_set_header X-Forwarded-Proto $scheme;\n"
            << "      proxy_read_timeout 1h;\n    }\n  }\n}\n";
        pid_ = fork();
        if (pid_ == 0) {
            execlp("nginx", "nginx", "-p", f.c_str(), "-c", (f + "/nginx.conf").c_str(), "-e",
                   (f + "/error.log").c_str(), nullptr);
            _exit(127);
        }
        for (int tries = 0; tries < 100 && !(Listening(plain_) && Listening(tls_)); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Nginx() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool Up() const { return Listening(plain_) && Listening(tls_); }
    std::string Log() const { return FileBytes(folder_ / "error.log"); }
    uint16_t Plain() const { return plain_; }
    uint16_t Tls() const { return tls_; }

private:
    fs::path folder_;
    uint16_t plain_;
    uint16_t tls_;
    pid_t pid_ = -1;
};

// Each caller comes to nginx from an address of its own on loopback; nginx
// itself reaches the board from 127.0.0.1.
TEST_F(WebTls, BehindNginxTheForwardedCallerIsLoggedAndHeldToItsLimits) {
    if (!OnPath("nginx") && !fs::exists("/usr/sbin/nginx")) GTEST_SKIP() << "nginx is not installed";
    ASSERT_TRUE(board_.Start(
        3, {"--web", "127.0.0.1:0", "--web-proxied", "--calls-per-address", "1", "--metrics", "127.0.0.1:0"},
        RunningBoard::Telnet::None));
    Nginx nginx(ca_, board_.WebPort());
    ASSERT_TRUE(nginx.Up()) << nginx.Log();
    std::string origin = "http://127.0.0.1:" + std::to_string(nginx.Plain());

    WebSocketCaller first, second, other;
    first.AddHeader("X-Forwarded-For", "198.51.100.1");  // the caller's own claim; nginx adds what it saw
    ASSERT_TRUE(first.Connect(nginx.Plain(), origin, "127.0.0.7")) << first.Failure();
    ASSERT_TRUE(first.WaitFor("Handle: "));
    ASSERT_TRUE(second.Connect(nginx.Plain(), origin, "127.0.0.7")) << second.Failure();
    EXPECT_TRUE(second.WaitForClose()) << "one call from 127.0.0.7 at a time";
    EXPECT_NE(board_.LineWith("refused 127.0.0.7").find("calls from that address"), std::string::npos);
    ASSERT_TRUE(other.Connect(nginx.Plain(), origin, "127.0.0.8")) << other.Failure();
    EXPECT_TRUE(other.WaitFor("Handle: ")) << "another address still gets a node";
    first.Close();
    std::string ended = board_.LineWith("node 1");
    EXPECT_NE(ended.find(" 127.0.0.7 "), std::string::npos) << ended;
    EXPECT_EQ(Joined(board_.LinesSoFar()).find("198.51.100.1"), std::string::npos);
    std::string metrics = Shell("curl -sS --max-time 10 http://127.0.0.1:" + std::to_string(board_.MetricsPort()) +
                                "/metrics 2>&1");
    EXPECT_NE(metrics.find("\nvarnoll_refusals_total{reason=\"calls_per_address\"} 1\n"), std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("\nvarnoll_calls_total{line=\"web\","), std::string::npos) << metrics;

    // https at nginx: HSTS from the forwarded scheme; the board itself asks for the proxy's headers.
    std::string https = Curl(ca_, "https://127.0.0.1:" + std::to_string(nginx.Tls()) + "/");
    EXPECT_NE(https.find("Strict-Transport-Security"), std::string::npos) << https;
    std::string direct = Shell("curl -sS --max-time 10 -i http://127.0.0.1:" + std::to_string(board_.WebPort()) +
                               "/ 2>&1");
    EXPECT_NE(direct.find("HTTP/1.1 400"), std::string::npos) << "no forwarded caller: " << direct;
    EXPECT_EQ(direct.find("Strict-Transport-Security"), std::string::npos) << direct;

    Chromium browser({"--ignore-certificate-errors-spki-list=" + ca_.SpkiHash("board")});
    if (!browser.Failure().empty()) GTEST_SKIP() << browser.Failure();
    other.Close();
    ASSERT_TRUE(browser.Open("https://127.0.0.1:" + std::to_string(nginx.Tls()) + "/")) << browser.Failure();
    EXPECT_TRUE(browser.WaitUntil(kFormDrawn)) << "the form over wss through nginx";
    EXPECT_EQ(browser.Problems(), std::vector<std::string>{});
}

TEST_F(WebTls, WithoutProxiedAForwardedAddressIsNotBelieved) {
    ASSERT_TRUE(board_.Start(1, {"--web", "127.0.0.1:0"}, RunningBoard::Telnet::None));
    WebSocketCaller caller;
    caller.AddHeader("X-Forwarded-For", "203.0.113.9");
    caller.AddHeader("X-Forwarded-Proto", "https");
    ASSERT_TRUE(caller.Connect(board_.WebPort())) << caller.Failure();
    ASSERT_TRUE(caller.WaitFor("Handle: "));
    caller.Close();
    std::string ended = board_.LineWith("node 1");
    EXPECT_NE(ended.find(" 127.0.0.1:"), std::string::npos) << ended;
    EXPECT_EQ(ended.find("203.0.113.9"), std::string::npos) << ended;
}

}  // namespace
