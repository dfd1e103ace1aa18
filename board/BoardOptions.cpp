#include "board/BoardOptions.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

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

std::string Check(const BoardOptions& options) {
    std::error_code error;
    if (options.doorFolder.empty()) return "--door DIR is missing";
    if (!std::filesystem::is_directory(options.doorFolder, error))
        return "--door " + options.doorFolder.string() + ": no such folder";
    if (!HoldsConfiguration(options.doorFolder))
        return "--door " + options.doorFolder.string() + ": no VARNOLL.CFG in it";
    if (options.nodes == 0) return "--nodes N is missing";
    if (!options.telnet && !options.web && !options.ssh)
        return "--telnet ADDR:PORT, --web ADDR:PORT or --ssh ADDR:PORT is missing";
    if (!options.sshPassword.empty() && !options.ssh) return "--ssh-password needs --ssh";
    if (access(options.program.c_str(), X_OK) != 0) return "--program " + options.program.string() + ": not a program";
    if (access(options.nodeFileTool.c_str(), X_OK) != 0)
        return "the node-file tool is not at " + options.nodeFileTool.string();
    return "";
}

}  // namespace

const char* BoardUsage() {
    return "usage: varnoll-board --door DIR --nodes N [--telnet [ADDR:]PORT] [--web [ADDR:]PORT] [--home DIR]\n"
           "                     [--ssh [ADDR:]PORT [--ssh-password FILE] [--ssh-login-time S] [--ssh-startups N]]\n"
           "                     [--minutes M] [--level L] [--user NAME] [--program PATH] [--deny FILE]\n"
           "                     [--calls-per-address N] [--connections-per-address N] [--web-connections N]\n"
           "                     [--silent-call SECONDS] [--request-time SECONDS]\n";
}

BoardOptionsResult ParseBoardOptions(const std::vector<std::string>& arguments) {
    BoardOptions options;
    options.program = BesideThisProgram("varnoll");
    options.nodeFileTool = BesideThisProgram("tools/nodefile");
    using Take = std::function<std::string(const std::string&)>;
    auto endpoint = [](std::optional<Endpoint>& into, const std::string& value) {
        into = ParseEndpoint(value);
        return into ? "" : "not an address and port";
    };
    auto number = [](int& into, long low, long high) -> Take {
        return [&into, low, high](const std::string& value) -> std::string {
            std::optional<long> n = Number(value, low, high);
            into = int(n.value_or(0));
            if (n) return "";
            return "not a number from " + std::to_string(low) + " to " + std::to_string(high);
        };
    };
    const std::map<std::string, Take> takes{
        {"--door", [&](const std::string& v) { return options.doorFolder = v, ""; }},
        {"--home", [&](const std::string& v) { return options.home = v, ""; }},
        {"--program", [&](const std::string& v) { return options.program = v, ""; }},
        {"--deny", [&](const std::string& v) { return options.denyFile = v, ""; }},
        {"--telnet", [&](const std::string& v) { return endpoint(options.telnet, v); }},
        {"--web", [&](const std::string& v) { return endpoint(options.web, v); }},
        {"--ssh", [&](const std::string& v) { return endpoint(options.ssh, v); }},
        {"--ssh-password", [&](const std::string& v) { return options.sshPassword = v, ""; }},
        {"--ssh-login-time", number(options.sshLoginSeconds, 1, kMaxSshLoginSeconds)},
        {"--ssh-startups", number(options.sshStartups, 1, kMaxSshStartups)},
        {"--nodes", number(options.nodes, 1, kMaxNodes)},
        {"--minutes", number(options.minutes, 1, kMaxMinutes)},
        {"--level", number(options.level, 0, kMaxLevel)},
        {"--calls-per-address", number(options.limits.callsPerAddress, 1, kMaxNodes)},
        {"--connections-per-address", number(options.limits.connectionsPerAddress, 1, kMaxConnections)},
        {"--web-connections", number(options.limits.webConnections, 1, kMaxConnections)},
        {"--silent-call", number(options.limits.silentSeconds, 1, kMaxSilentSeconds)},
        {"--request-time", number(options.limits.requestSeconds, 1, kMaxRequestSeconds)},
        {"--user",
         [&](const std::string& v) {
             options.user = v;
             return UsableUserName(v) ? "" : "a name of 1 to 30 printable characters";
         }},
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        auto take = takes.find(arguments[i]);
        if (take == takes.end()) return {std::nullopt, arguments[i] + ": unknown option"};
        if (i + 1 == arguments.size()) return {std::nullopt, arguments[i] + ": the value is missing"};
        const std::string& value = arguments[++i];
        if (std::string fault = take->second(value); !fault.empty())
            return {std::nullopt, arguments[i - 1] + " " + value + ": " + fault};
    }
    if (options.home.empty()) options.home = options.doorFolder / "nodes";
    // Each door runs in the door folder, so nothing may stay relative to here.
    std::error_code error;
    options.doorFolder = std::filesystem::absolute(options.doorFolder, error);
    options.home = std::filesystem::absolute(options.home, error);
    options.program = std::filesystem::absolute(options.program, error);
    if (!options.denyFile.empty()) options.denyFile = std::filesystem::absolute(options.denyFile, error);
    if (std::string fault = Check(options); !fault.empty()) return {std::nullopt, fault};
    return {options, ""};
}

}  // namespace board
