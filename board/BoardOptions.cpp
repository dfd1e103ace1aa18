#include "board/BoardOptions.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "board/ConfigFile.h"

#include "board/NodeFiles.h"

namespace board {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr long kMaxMinutes = 32767;   // a signed word in the record
constexpr long kMaxLevel = 65535;     // a word in the record
constexpr long kMaxSshLoginSeconds = 600;
constexpr long kMaxSshStartups = 1000;
constexpr long kMaxConnections = 65535;
constexpr long kMaxSilentSeconds = 600;
constexpr long kMaxRequestSeconds = 60;
constexpr long kMaxSysopIdleMinutes = 24 * 60;

std::optional<long> Number(const std::string& text, long low, long high) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || value < low || value > high) return std::nullopt;
    return value;
}

// ADDR:PORT, [IPv6]:PORT or PORT alone (then loopback).
std::optional<Endpoint> ParseEndpoint(const std::string& text) {
    Endpoint endpoint{kLoopback, 0};
    std::string port = text;
    if (size_t colon = text.rfind(':'); colon != std::string::npos) {
        endpoint.host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (endpoint.host.size() >= 2 && endpoint.host.front() == '[' && endpoint.host.back() == ']')
            endpoint.host = endpoint.host.substr(1, endpoint.host.size() - 2);
        if (endpoint.host.empty()) return std::nullopt;
    }
    std::optional<long> number = Number(port, 0, 65535);
    if (!number) return std::nullopt;
    endpoint.port = uint16_t(*number);
    return endpoint;
}

// DOS compares names without regard to case, so the door finds varnoll.cfg too.
bool HoldsConfiguration(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = char(std::toupper((unsigned char)c));
        if (name == "VARNOLL.CFG") return true;
    }
    return false;
}

std::filesystem::path BesideThisProgram(const std::string& name) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return self.parent_path() / name;
}

std::string Check(const BoardOptions& options, const std::set<std::string>& passedSockets) {
    std::error_code error;
    if (options.doorFolder.empty()) return "--door DIR is missing";
    if (!std::filesystem::is_directory(options.doorFolder, error))
        return "--door " + options.doorFolder.string() + ": no such folder";
    if (!HoldsConfiguration(options.doorFolder))
        return "--door " + options.doorFolder.string() + ": no VARNOLL.CFG in it";
    if (options.nodes == 0) return "--nodes N is missing";
    bool telnet = options.telnet || passedSockets.contains("telnet");
    bool web = options.web || passedSockets.contains("web");
    bool ssh = options.ssh || passedSockets.contains("ssh");
    if (!telnet && !web && !ssh) return "--telnet ADDR:PORT, --web ADDR:PORT or --ssh ADDR:PORT is missing";
    const std::pair<const char*, const std::optional<Endpoint>&> listeners[] = {
        {"telnet", options.telnet}, {"web", options.web}, {"ssh", options.ssh}};
    for (const auto& [name, flag] : listeners)
        if (flag && passedSockets.contains(name))
            return std::string("--") + name + ": the service manager passed a socket named " + name + " already";
    if (!options.sshPassword.empty() && !ssh) return "--ssh-password needs --ssh";
    if ((options.webTls || options.webProxied) && !web) return "--web-tls and --web-proxied need --web";
    if (options.webTls && (options.webTls->certificate.empty() || options.webTls->key.empty()))
        return "--web-tls-cert and --web-tls-key go together";
    if (access(options.program.c_str(), X_OK) != 0) return "--program " + options.program.string() + ": not a program";
    if (access(options.nodeFileTool.c_str(), X_OK) != 0)
        return "the node-file tool is not at " + options.nodeFileTool.string();
    if (geteuid() == 0 && !options.allowRoot)
        return "running as root, so every door would: run the board as a user of its own, or give --allow-root";
    return "";
}

// Whether SIGHUP applies a changed setting to the running board or only a
// restart takes it. TakeLiveSettings copies exactly the Live ones.
enum class Change { Live, Restart };

using Take = std::function<std::string(BoardOptions&, const std::string&)>;

struct OptionRow {
    const char* key;  // the flag without "--"
    Change change;
    Take take;
    bool isSwitch = false;  // a flag without a value; "yes" or "no" in the file
};

Take Path(std::filesystem::path BoardOptions::*field) {
    return [field](BoardOptions& options, const std::string& value) { return options.*field = value, ""; };
}

Take Address(std::optional<Endpoint> BoardOptions::*field) {
    return [field](BoardOptions& options, const std::string& value) {
        options.*field = ParseEndpoint(value);
        return options.*field ? "" : "not an address and port";
    };
}

Take Count(int& (*field)(BoardOptions&), long low, long high) {
    return [field, low, high](BoardOptions& options, const std::string& value) -> std::string {
        std::optional<long> n = Number(value, low, high);
        field(options) = int(n.value_or(0));
        if (n) return "";
        return "not a number from " + std::to_string(low) + " to " + std::to_string(high);
    };
}

std::string TakeUser(BoardOptions& options, const std::string& value) {
    options.user = value;
    return UsableUserName(value) ? "" : "a name of 1 to 30 printable characters";
}

Take Switch(bool BoardOptions::*field) {
    return [field](BoardOptions& options, const std::string& value) {
        options.*field = value == "yes";
        return value == "yes" || value == "no" ? "" : "yes or no";
    };
}

// The certificate and its key are two settings; --web-tls CERT KEY gives both.
Take TlsFile(std::filesystem::path WebTls::*field) {
    return [field](BoardOptions& options, const std::string& value) {
        if (!options.webTls) options.webTls.emplace();
        return (*options.webTls).*field = value, "";
    };
}

// Every setting of the board, once: the command line and the file both read it.
const std::vector<OptionRow>& OptionTable() {
    static const std::vector<OptionRow> rows{
        {"door", Change::Restart, Path(&BoardOptions::doorFolder)},
        {"home", Change::Restart, Path(&BoardOptions::home)},
        {"program", Change::Restart, Path(&BoardOptions::program)},
        {"deny", Change::Live, Path(&BoardOptions::denyFile)},
        {"telnet", Change::Restart, Address(&BoardOptions::telnet)},
        {"web", Change::Restart, Address(&BoardOptions::web)},
        {"ssh", Change::Restart, Address(&BoardOptions::ssh)},
        {"ssh-password", Change::Restart, Path(&BoardOptions::sshPassword)},
        {"ssh-login-time", Change::Restart,
         Count([](BoardOptions& o) -> int& { return o.sshLoginSeconds; }, 1, kMaxSshLoginSeconds)},
        {"ssh-startups", Change::Restart,
         Count([](BoardOptions& o) -> int& { return o.sshStartups; }, 1, kMaxSshStartups)},
        {"metrics", Change::Restart, Address(&BoardOptions::metrics)},
        {"sysop", Change::Restart, Address(&BoardOptions::sysop)},
        {"sysop-idle", Change::Live,
         Count([](BoardOptions& o) -> int& { return o.sysopIdleMinutes; }, 1, kMaxSysopIdleMinutes)},
        {"nodes", Change::Restart, Count([](BoardOptions& o) -> int& { return o.nodes; }, 1, kMaxNodes)},
        {"minutes", Change::Live, Count([](BoardOptions& o) -> int& { return o.minutes; }, 1, kMaxMinutes)},
        {"level", Change::Live, Count([](BoardOptions& o) -> int& { return o.level; }, 0, kMaxLevel)},
        {"calls-per-address", Change::Live,
         Count([](BoardOptions& o) -> int& { return o.limits.callsPerAddress; }, 1, kMaxNodes)},
        {"connections-per-address", Change::Live,
         Count([](BoardOptions& o) -> int& { return o.limits.connectionsPerAddress; }, 1, kMaxConnections)},
        {"web-connections", Change::Live,
         Count([](BoardOptions& o) -> int& { return o.limits.webConnections; }, 1, kMaxConnections)},
        {"silent-call", Change::Live,
         Count([](BoardOptions& o) -> int& { return o.limits.silentSeconds; }, 1, kMaxSilentSeconds)},
        {"request-time", Change::Live,
         Count([](BoardOptions& o) -> int& { return o.limits.requestSeconds; }, 1, kMaxRequestSeconds)},
        {"user", Change::Live, TakeUser},
        {"web-tls-cert", Change::Restart, TlsFile(&WebTls::certificate)},
        {"web-tls-key", Change::Restart, TlsFile(&WebTls::key)},
        {"web-proxied", Change::Restart, Switch(&BoardOptions::webProxied), true},
        {"allow-root", Change::Restart, Switch(&BoardOptions::allowRoot), true},
    };
    return rows;
}

const OptionRow* FindRow(const std::string& key) {
    for (const OptionRow& row : OptionTable())
        if (key == row.key) return &row;
    return nullptr;
}

// One setting as given: its key and value, and where it was given for a fault's line.
struct Given {
    const OptionRow* row;
    std::string value;
    std::string where;  // "--key VALUE" or "FILE:LINE: key = VALUE"
};

struct CommandLine {
    std::vector<Given> given;
    std::filesystem::path configFile;
    bool check = false;
    std::string error;
};

// --config and --check are the command line's own, and --web-tls CERT KEY
// gives two rows at once; every other flag is one row.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        if (flag == "--check") {
            line.check = true;
            continue;
        }
        if (flag == "--web-tls") {
            if (i + 2 >= arguments.size()) return {{}, {}, false, "--web-tls: CERT and KEY are missing"};
            line.given.push_back({FindRow("web-tls-cert"), arguments[i + 1], flag + " " + arguments[i + 1]});
            line.given.push_back({FindRow("web-tls-key"), arguments[i + 2], flag + " ... " + arguments[i + 2]});
            i += 2;
            continue;
        }
        const OptionRow* row = flag.starts_with("--") ? FindRow(flag.substr(2)) : nullptr;
        if (!row && flag != "--config") return {{}, {}, false, flag + ": unknown option"};
        if (row && row->isSwitch) {
            line.given.push_back({row, "yes", flag});
            continue;
        }
        if (i + 1 == arguments.size()) return {{}, {}, false, flag + ": the value is missing"};
        const std::string& value = arguments[++i];
        if (row) line.given.push_back({row, value, flag + " " + value});
        else line.configFile = value;
    }
    return line;
}

std::string ReadConfigFile(const std::filesystem::path& path, std::vector<Given>& given) {
    ConfigRead read = LoadConfigFile(path.string());
    if (!read.lines) return read.error;
    for (const ConfigLine& line : *read.lines) {
        std::string where = path.string() + ":" + std::to_string(line.number) + ": " + line.key;
        const OptionRow* row = FindRow(line.key);
        if (!row) return where + ": unknown key";
        given.push_back({row, line.value, where + " = " + line.value});
    }
    return "";
}

}  // namespace

const char* BoardUsage() {
    return "usage: varnoll-board --door DIR --nodes N [--telnet [ADDR:]PORT] [--web [ADDR:]PORT] [--home DIR]\n"
           "                     [--ssh [ADDR:]PORT [--ssh-password FILE] [--ssh-login-time S] [--ssh-startups N]]\n"
           "                     [--minutes M] [--level L] [--user NAME] [--program PATH] [--deny FILE]\n"
           "                     [--calls-per-address N] [--connections-per-address N] [--web-connections N]\n"
           "                     [--silent-call SECONDS] [--request-time SECONDS] [--metrics [ADDR:]PORT]\n"
           "                     [--sysop [ADDR:]PORT [--sysop-idle MINUTES]]\n"
           "                     [--web-tls CERT KEY] [--web-proxied] [--allow-root] [--config FILE] [--check]\n"
           "       varnoll-board passwd [--home DIR | --door DIR | --config FILE]\n";
}

BoardOptionsResult ParseBoardOptions(const std::vector<std::string>& arguments,
                                     const std::set<std::string>& passedSockets) {
    CommandLine line = ReadCommandLine(arguments);
    if (!line.error.empty()) return {std::nullopt, line.error, {}};
    std::vector<Given> given;
    if (!line.configFile.empty())
        if (std::string fault = ReadConfigFile(line.configFile, given); !fault.empty())
            return {std::nullopt, fault, {}};
    given.insert(given.end(), line.given.begin(), line.given.end());

    BoardOptions options;
    options.program = BesideThisProgram("varnoll");
    options.nodeFileTool = BesideThisProgram("tools/nodefile");
    SettingTexts settings;
    for (const Given& setting : given) {
        if (std::string fault = setting.row->take(options, setting.value); !fault.empty())
            return {std::nullopt, setting.where + ": " + fault, {}};
        settings[setting.row->key] = setting.value;
    }
    std::error_code error;
    options.configFile = line.configFile.empty() ? line.configFile : std::filesystem::absolute(line.configFile, error);
    options.checkOnly = line.check;
    if (options.home.empty()) options.home = options.doorFolder / "nodes";
    // Each door runs in the door folder, so nothing may stay relative to here.
    options.doorFolder = std::filesystem::absolute(options.doorFolder, error);
    options.home = std::filesystem::absolute(options.home, error);
    options.program = std::filesystem::absolute(options.program, error);
    if (options.webTls) *options.webTls = {std::filesystem::absolute(options.webTls->certificate, error),
                                           std::filesystem::absolute(options.webTls->key, error)};
    if (!options.denyFile.empty()) options.denyFile = std::filesystem::absolute(options.denyFile, error);
    if (std::string fault = Check(options, passedSockets); !fault.empty()) return {std::nullopt, fault, {}};
    return {options, "", settings};
}

SettingChanges CompareSettings(const SettingTexts& before, const SettingTexts& after) {
    SettingChanges changes;
    for (const OptionRow& row : OptionTable()) {
        auto was = before.find(row.key);
        auto is = after.find(row.key);
        bool same = (was == before.end()) == (is == after.end()) && (was == before.end() || was->second == is->second);
        if (same) continue;
        (row.change == Change::Live ? changes.applied : changes.needRestart).push_back(row.key);
    }
    return changes;
}

void TakeLiveSettings(BoardOptions& into, const BoardOptions& from) {
    into.denyFile = from.denyFile;
    into.minutes = from.minutes;
    into.level = from.level;
    into.user = from.user;
    into.limits = from.limits;
    into.sysopIdleMinutes = from.sysopIdleMinutes;
}

}  // namespace board
