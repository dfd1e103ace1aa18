#include "board/Board.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>

#include "board/metrics/MetricsPage.h"
#include "board/Addresses.h"
#include "board/sysop/PasswordFile.h"

namespace board {
namespace {

// A door takes the hang-up within a second; one that has not ended by now is
// stuck, and the board must still be gone within ten.
constexpr auto kDoorsGiveUp = std::chrono::seconds(8);

// Descriptors the board holds whatever its callers do: standard streams, the
// loop's own, the listeners, the null device, signal pipes, and room for a
// connection accepted only to be refused.
constexpr rlim_t kOwnDescriptors = 32;
// A node's call holds at most three: a web call's connection and both ends of
// its socket pair (an SSH call's alike); a telnet call holds its socket only.
constexpr rlim_t kDescriptorsPerNode = 3;
constexpr rlim_t kDescriptorsPerTelnetCall = 1;

std::string Joined(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : ", ") + key;
    return text;
}

std::string ChangesText(const SettingChanges& changes) {
    if (changes.applied.empty() && changes.needRestart.empty()) return "nothing changed";
    std::string text;
    if (!changes.applied.empty()) text = "applied " + Joined(changes.applied);
    if (!changes.needRestart.empty())
        text += (text.empty() ? "" : "; ") + Joined(changes.needRestart) + " changed, which takes a restart";
    return text;
}

}  // namespace

Board::Board(boost::asio::io_context& io, const BoardOptions& options, CallLog& log, PassedSockets passed,
             SettingsSource source)
    : io_(io),
      options_(options),
      log_(log),
      passed_(std::move(passed)),
      source_(std::move(source)),
      admission_({options.limits.connectionsPerAddress, options.limits.webConnections}, log, counts_),
      nodes_(io, options_, log, admission_, counts_),
      telnet_(io, nodes_, admission_, log),
      ssh_(io, nodes_, admission_, log),
      status_(io, log, [this] { return nodes_.Status(); }),
      children_(io, SIGCHLD),
      reread_(io, SIGHUP),
      stop_(io, SIGTERM, SIGINT),
      giveUp_(io) {}

// The log outlives the board, and its calls must not reach the calls kept here.
Board::~Board() { log_.KeepCalls(nullptr); }

std::string Board::Start() {
    if (std::string fault = ReadDenyList(); !fault.empty()) return "--deny " + fault;
    if (std::string fault = status_.Open(options_.home); !fault.empty()) return fault;
    FitDescriptors();
    WarnOfDescriptors();
    if (std::string left = nodes_.MonitorsLeftOut(); !left.empty()) log_.Board(left, Priority::Warning);
    if (std::string fault = OpenTelnet(); !fault.empty()) return fault;
    if (std::string fault = OpenWeb(); !fault.empty()) return fault;
    if (std::string fault = OpenSsh(); !fault.empty()) return fault;
    if (std::string fault = OpenMetrics(); !fault.empty()) return fault;
    if (std::string fault = OpenSysop(); !fault.empty()) return fault;
    AwaitChildren();
    AwaitReread();
    AwaitStop();
    bool telnet = options_.telnet || passed_.byName.contains("telnet");
    bool ssh = options_.ssh || passed_.byName.contains("ssh");
    std::string telnetText = telnet ? ", telnet on " + AddressText(telnet_.Bound()) : "";
    std::string scheme = options_.webTls ? "https" : "http";
    std::string webText = web_ ? ", web on " + scheme + "://" + AddressText(web_->LocalEndpoint()) + "/" : "";
    std::string sshText = ssh ? ", ssh on " + AddressText(ssh_.Bound()) + " (" + ssh_.Fingerprints() + ")" : "";
    std::string metricsText =
        metrics_ ? ", metrics on http://" + AddressText(metrics_->LocalEndpoint()) + "/metrics" : "";
    std::string sysopText = sysop_ ? ", sysop on " + scheme + "://" + AddressText(sysop_->LocalEndpoint()) + "/" : "";
    std::string started = std::to_string(options_.nodes) + " nodes, door " + options_.doorFolder.string() +
                          telnetText + webText + sshText + metricsText + sysopText;
    log_.Board("started: " + started);
    TellServiceManager("READY=1\nSTATUS=" + started);
    return "";
}

std::string Board::OpenTelnet() {
    if (auto passed = passed_.byName.find("telnet"); passed != passed_.byName.end())
        return telnet_.Adopt(passed->second);
    return options_.telnet ? telnet_.Listen(*options_.telnet) : "";
}

std::string Board::OpenWeb() {
    auto requestTime = std::chrono::seconds(options_.limits.requestSeconds);
    web::WebFront front{nullptr, options_.webProxied};
    if (options_.webTls) {
        web::TlsLoad tls = web::LoadTls(options_.webTls->certificate, options_.webTls->key);
        if (!tls.context) return "--web-tls " + tls.error;
        front.tls = tls.context;
    }
    if (auto passed = passed_.byName.find("web"); passed != passed_.byName.end()) {
        web_.emplace(io_, ListenAt(passed->second), nodes_, admission_, log_, requestTime, front);
    } else if (options_.web) {
        boost::system::error_code error;
        boost::asio::ip::tcp::endpoint endpoint = ListenEndpoint(*options_.web, error);
        if (error) return "--web " + options_.web->host + ": not an IP address";
        web_.emplace(io_, endpoint, nodes_, admission_, log_, requestTime, front);
    }
    if (web_ && !web_->Failure().empty()) return "--web: " + web_->Failure();
    if (web_) web_->HoldDroppedCalls(std::chrono::seconds(options_.limits.resumeSeconds), counts_);
    return "";
}

std::string Board::OpenMetrics() {
    if (!options_.metrics) return "";
    boost::system::error_code error;
    boost::asio::ip::tcp::endpoint endpoint = ListenEndpoint(*options_.metrics, error);
    if (error) return "--metrics " + options_.metrics->host + ": not an IP address";
    auto page = [this] {
        int busy = nodes_.DoorsRunning();
        return MetricsPage(counts_, {busy, options_.nodes - busy});
    };
    metrics_.emplace(io_, endpoint, page, std::chrono::seconds(options_.limits.requestSeconds), log_);
    if (!metrics_->Failure().empty()) return "--metrics: " + metrics_->Failure();
    return "";
}

// The sysop's password file lives in the board's home; the page shares the
// web's certificate. The calls are kept from here on.
std::string Board::OpenSysop() {
    if (!options_.sysop) return "";
    boost::system::error_code error;
    boost::asio::ip::tcp::endpoint endpoint = ListenEndpoint(*options_.sysop, error);
    if (error) return "--sysop " + options_.sysop->host + ": not an IP address";
    sysop::SysopSettings settings{sysop::PasswordPath(options_.home), options_.doorFolder,
                                  std::chrono::minutes(options_.sysopIdleMinutes),
                                  std::chrono::seconds(options_.limits.requestSeconds), nullptr};
    if (options_.webTls) {
        web::TlsLoad tls = web::LoadTls(options_.webTls->certificate, options_.webTls->key);
        if (!tls.context) return "--web-tls " + tls.error;
        settings.tls = tls.context;
    }
    if (!endpoint.address().is_loopback() && !settings.tls)
        log_.Board("the sysop's page is reachable beyond this machine without --web-tls: its password crosses the "
                   "network in the clear",
                   Priority::Warning);
    log_.KeepCalls([this](const CallRecord& call) { recentCalls_.Add(call); });
    sysop_.emplace(io_, endpoint, settings, recentCalls_, [this] { return nodes_.Status(); }, log_);
    if (!sysop_->Failure().empty()) return "--sysop: " + sysop_->Failure();
    return "";
}

// The host keys live in the board's home, beside the nodes' folders.
std::string Board::OpenSsh() {
    if (!options_.ssh && !passed_.byName.contains("ssh")) return "";
    ssh::SshSettings settings{options_.home, options_.sshPassword, std::chrono::seconds(options_.sshLoginSeconds),
                              options_.sshStartups};
    if (auto passed = passed_.byName.find("ssh"); passed != passed_.byName.end())
        return ssh_.Adopt(passed->second, settings);
    return ssh_.Listen(*options_.ssh, settings);
}

std::string Board::ReadDenyList() {
    if (options_.denyFile.empty()) return "";
    DenyList::Read read = DenyList::Load(options_.denyFile.string());
    if (!read.list) return read.error;
    admission_.Deny(std::move(*read.list));
    return "";
}

// Every node must be able to start its door whatever the web's connections
// hold, so the web gets what is left of the descriptors after the nodes' and
// the SSH logins' share; the soft limit is raised to the hard one first.
void Board::FitDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised{limit.rlim_max, limit.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    bool web = options_.web || passed_.byName.contains("web");
    if (!web || limit.rlim_cur == RLIM_INFINITY) return;
    rlim_t nodes = rlim_t(options_.nodes) * kDescriptorsPerNode + kOwnDescriptors + kStatusDescriptors;
    if (options_.sysop) nodes += sysop::kSysopDescriptors;
    if (options_.ssh) nodes += rlim_t(options_.sshStartups);  // SSH connections not yet at a door
    rlim_t left = limit.rlim_cur > nodes ? limit.rlim_cur - nodes : 1;
    if (left >= rlim_t(admission_.Limits().webConnections)) return;
    admission_.LimitWebConnections(int(left));
    log_.Board("web connections limited to " + std::to_string(left) + ": only " + std::to_string(limit.rlim_cur) +
               " descriptors (ulimit -n)");
}

// A limit too low for a call on every node would turn callers away with
// nodes free; the sysop learns at start how many it holds and what it takes.
void Board::WarnOfDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    bool web = options_.web || passed_.byName.contains("web");
    bool ssh = options_.ssh || passed_.byName.contains("ssh");
    rlim_t perCall = web || ssh ? kDescriptorsPerNode : kDescriptorsPerTelnetCall;
    rlim_t reserved = kOwnDescriptors + kStatusDescriptors + (options_.sysop ? sysop::kSysopDescriptors : 0);
    rlim_t needed = rlim_t(options_.nodes) * perCall + reserved;
    if (limit.rlim_cur >= needed) return;
    rlim_t held = limit.rlim_cur > reserved ? (limit.rlim_cur - reserved) / perCall : 0;
    log_.Board("only " + std::to_string(limit.rlim_cur) + " descriptors (ulimit -n): calls on " +
                   std::to_string(held) + " of the " + std::to_string(options_.nodes) + " nodes at once; " +
                   std::to_string(needed) + " hold every node's",
               Priority::Warning);
}

void Board::AwaitChildren() {
    children_.async_wait([this](const boost::system::error_code& error, int) {
        if (error) return;
        int status = 0;
        rusage usage{};
        for (pid_t pid; (pid = wait4(-1, &status, WNOHANG, &usage)) > 0;) nodes_.DoorEnded(pid, status, usage);
        if (stopping_) StopWhenIdle();
        AwaitChildren();
    });
}

void Board::AwaitReread() {
    reread_.async_wait([this](const boost::system::error_code& error, int) {
        if (error) return;
        Reread();
        AwaitReread();
    });
}

// A configuration or a list that cannot be read leaves the one in use as it is.
void Board::Reread() {
    if (!options_.configFile.empty() && source_.read) {
        BoardOptionsResult fresh = source_.read();
        if (!fresh.options) return log_.Board("configuration kept as it was: " + fresh.error, Priority::Warning);
        SettingChanges changes = CompareSettings(source_.given, fresh.settings);
        TakeLiveSettings(options_, *fresh.options);
        ApplyLimits();
        // What waits for a restart is said again at the next re-read.
        for (const std::string& key : changes.applied) {
            auto value = fresh.settings.find(key);
            if (value != fresh.settings.end()) source_.given[key] = value->second;
            else source_.given.erase(key);
        }
        log_.Board("configuration re-read from " + options_.configFile.string() + ": " + ChangesText(changes));
    }
    if (std::string fault = ReadDenyList(); !fault.empty())
        log_.Board("deny list kept as it was: " + fault, Priority::Warning);
    else if (!options_.denyFile.empty())
        log_.Board("deny list re-read from " + options_.denyFile.string());
    if (sysop_) sysop_->ReadPassword();
    RereadTls();
}

// New connections take the new certificate and key; calls up keep theirs. A
// pair that cannot be used leaves the one in use as it is.
void Board::RereadTls() {
    if (!options_.webTls || (!web_ && !sysop_)) return;
    web::TlsLoad tls = web::LoadTls(options_.webTls->certificate, options_.webTls->key);
    if (!tls.context) return log_.Board("certificate kept as it was: " + tls.error, Priority::Warning);
    if (web_) web_->ReplaceTls(tls.context);
    if (sysop_) sysop_->ReplaceTls(tls.context);
    log_.Board("certificate re-read from " + options_.webTls->certificate.string());
}

// The nodes read theirs from the options at each call; the admission check
// and the web server hold their own.
void Board::ApplyLimits() {
    admission_.SetLimits({options_.limits.connectionsPerAddress, options_.limits.webConnections});
    FitDescriptors();
    if (web_) web_->SetRequestTime(std::chrono::seconds(options_.limits.requestSeconds));
    if (sysop_) {
        sysop_->SetRequestTime(std::chrono::seconds(options_.limits.requestSeconds));
        sysop_->SetIdle(std::chrono::minutes(options_.sysopIdleMinutes));
    }
    if (web_) web_->HoldDroppedCalls(std::chrono::seconds(options_.limits.resumeSeconds), counts_);
}

void Board::AwaitStop() {
    stop_.async_wait([this](const boost::system::error_code& error, int signal) {
        if (error) return;
        Stop(signal);
        AwaitStop();
    });
}

// The first stop hangs every caller up as a sysop would; a second one, or a
// door still running after the grace time, is killed.
void Board::Stop(int signal) {
    if (stopping_) {
        nodes_.SignalDoors(SIGKILL);
        return;
    }
    stopping_ = true;
    TellServiceManager("STOPPING=1");
    log_.Board("stopping on signal " + std::to_string(signal) + ", " + std::to_string(nodes_.DoorsRunning()) +
               " doors running");
    telnet_.Close();
    ssh_.Close();
    if (web_) web_->Stop();
    if (metrics_) metrics_->Stop();
    if (sysop_) sysop_->Stop();
    nodes_.SignalDoors(SIGTERM);
    giveUp_.expires_after(kDoorsGiveUp);
    giveUp_.async_wait([this](const boost::system::error_code& error) {
        if (!error) nodes_.SignalDoors(SIGKILL);
    });
    StopWhenIdle();
}

void Board::StopWhenIdle() {
    if (nodes_.DoorsRunning() > 0) return;
    log_.Board("stopped");
    io_.stop();
}

}  // namespace board
