#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// varnoll-board's settings: its command line and its configuration file, both
// read through one table of options (a flag `--name VALUE` is the file's
// `name = VALUE`), the flags winning over the file.
namespace board {

inline constexpr int kMaxNodes = 64;

struct Endpoint {
    std::string host;  // loopback unless the sysop names an address
    uint16_t port = 0;
};

// What one caller, one address or a crowd may hold of the board.
struct CallerLimits {
    int callsPerAddress = 2;         // doors at once for callers from one address
    int connectionsPerAddress = 16;  // open connections from one address, telnet, web and SSH together
    int webConnections = 128;        // open web connections of every address together
    int silentSeconds = 10;          // a telnet caller who has sent nothing at all by then is let go
    int requestSeconds = 5;          // an HTTP request must have come whole by then
};

// The web port's certificate chain (the leaf, then its intermediates) and key, in PEM.
struct WebTls {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

struct BoardOptions {
    std::filesystem::path doorFolder;  // holds VARNOLL.CFG; each door runs in it
    int nodes = 0;
    // Where callers come in: telnet, a browser, SSH, or any of them together.
    std::optional<Endpoint> telnet;
    std::optional<Endpoint> web;
    std::optional<WebTls> webTls;  // https and wss on the web port; re-read on SIGHUP
    bool webProxied = false;       // behind a reverse proxy: the caller is who its forwarded headers name
    std::optional<Endpoint> metrics;  // a Prometheus scraper's /metrics
    std::optional<Endpoint> sysop;    // the sysop's page
    int sysopIdleMinutes = 30;        // a sysop's session ends when idle this long
    std::optional<Endpoint> ssh;
    std::filesystem::path sshPassword;  // the file holding the one password; empty: any login
    int sshLoginSeconds = 30;           // to log in and ask for a shell, from the connection
    int sshStartups = 10;               // connections at once that have not reached a door yet
    std::filesystem::path home;     // one folder per node for its node files; default DOOR/nodes
    std::filesystem::path program;  // the door; default the one built beside the board
    std::filesystem::path nodeFileTool;  // writes the node files: the one built beside the board
    int minutes = 60;
    int level = 10;
    std::string user = "Guest";
    CallerLimits limits;
    std::filesystem::path denyFile;  // addresses refused at accept; re-read on SIGHUP
    bool allowRoot = false;          // doors may run as root
    std::filesystem::path configFile;  // --config: read at start and on SIGHUP
    bool checkOnly = false;            // --check: validate, then exit without starting
};

// Each setting's value as the sysop gave it, by key (the flags' over the file's).
using SettingTexts = std::map<std::string, std::string>;

struct BoardOptionsResult {
    std::optional<BoardOptions> options;
    std::string error;  // one line for the sysop
    SettingTexts settings;
};

// `passedSockets`: the names of the listening sockets the service manager
// handed over ("telnet", "web"), which stand in for the flags.
BoardOptionsResult ParseBoardOptions(const std::vector<std::string>& arguments,
                                     const std::set<std::string>& passedSockets = {});
const char* BoardUsage();

// What a SIGHUP found changed between two readings of the settings: the keys
// it applies to the running board, and those only a restart takes.
struct SettingChanges {
    std::vector<std::string> applied;
    std::vector<std::string> needRestart;
};
SettingChanges CompareSettings(const SettingTexts& before, const SettingTexts& after);
// The settings a running board takes on SIGHUP, from `from` into `into`.
void TakeLiveSettings(BoardOptions& into, const BoardOptions& from);

}  // namespace board
