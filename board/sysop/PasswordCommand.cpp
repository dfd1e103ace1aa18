/*
 * Sets the sysop's password from the command line: the arguments are resolved to the board's home,
 * two entries are read, and only when they are equal and not empty is the home made and the hash
 * written. A step that fails ends the command with one line on standard error and a non-zero
 * status. The terminal's saved settings and the echo flag are shared with the signal handler, so
 * echo comes back after a normal end and after an interrupting signal alike.
 */
#include "board/sysop/PasswordCommand.h"

#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "board/ConfigFile.h"
#include "board/sysop/PasswordFile.h"

namespace board::sysop {
namespace {

constexpr int kBadArguments = 2;
constexpr int kRefused = 1;

void Say(const std::string& text) { std::fprintf(stderr, "varnoll-board passwd: %s\n", text.c_str()); }

struct Where {
    std::filesystem::path home;
    std::string error;
};

// The flags win over the file, and --home over --door, as the board takes them.
Where FindHome(const std::vector<std::string>& arguments) {
    std::string home, door, config;
    for (size_t i = 0; i < arguments.size(); i += 2) {
        // Arguments are taken in pairs, and the pair is checked before the name: a lone "--colour"
        // is reported as lacking its value, not as unknown.
        if (i + 1 >= arguments.size()) return {{}, arguments[i] + ": the value is missing"};
        const std::string& flag = arguments[i];
        const std::string& value = arguments[i + 1];
        if (flag == "--home") home = value;
        else if (flag == "--door") door = value;
        else if (flag == "--config") config = value;
        else return {{}, flag + ": unknown option (--home, --door or --config)"};
    }
    if (!config.empty()) {
        ConfigRead read = LoadConfigFile(config);
        if (!read.lines) return {{}, read.error};
        for (const ConfigLine& line : *read.lines) {
            // The empty() tests let a flag win and keep the first of repeated lines in the file; a
            // flag repeated on the command line keeps its last value instead.
            if (line.key == "home" && home.empty()) home = line.value;
            if (line.key == "door" && door.empty()) door = line.value;
        }
    }
    if (home.empty() && door.empty()) return {{}, "--home DIR, --door DIR or --config FILE is missing"};
    std::error_code error;
    // "--door /srv/door" gives /srv/door/nodes. A relative path is made absolute, so the messages
    // name the full place.
    return {std::filesystem::absolute(home.empty() ? std::filesystem::path(door) / "nodes" : std::filesystem::path(home), error), ""};
}

// The terminal's settings while echo is off, put back however the command ends.
termios savedTerminal;
bool echoOff = false;

void RestoreEcho() {
    // Does nothing unless echo was really turned off, so it can be called again, or with standard
    // input that is no terminal.
    if (echoOff) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    echoOff = false;
}

void OnSignal(int signal) {
    RestoreEcho();
    ::signal(signal, SIG_DFL);
    // With the default action back in place, the process still dies of the signal itself, and its
    // parent sees that rather than an ordinary exit.
    raise(signal);
}

std::optional<std::string> ReadLine(const char* prompt, bool terminal) {
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
    }
    std::string line;
    bool read = bool(std::getline(std::cin, line));
    if (terminal) std::fputs("\n", stderr);
    if (!read) return std::nullopt;
    // Lines piped in with CRLF endings would otherwise put the carriage return into the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Both entries, or none when the input ended first.
std::optional<std::pair<std::string, std::string>> ReadTwice() {
    bool terminal = isatty(STDIN_FILENO) == 1;
    if (terminal && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, OnSignal);
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH throws away what was typed before the prompt, so stray keys do not become part
        // of the password.
        echoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    std::optional<std::string> first = ReadLine("New sysop password: ", terminal);
    std::optional<std::string> second =
        first ? ReadLine("The same password again: ", terminal) : std::optional<std::string>();
    RestoreEcho();
    if (!second) return std::nullopt;
    return std::pair{std::move(*first), std::move(*second)};
}

bool MakeHome(const std::filesystem::path& home) {
    std::error_code error;
    if (std::filesystem::is_directory(home, error)) return true;
    if (!std::filesystem::create_directories(home, error)) return false;
    // Only the last folder is narrowed to its owner: parents made on the way keep the umask's
    // mode, and a home already there is left as it is.
    return chmod(home.c_str(), 0700) == 0;
}

}  // namespace

int RunPasswordCommand(const std::vector<std::string>& arguments) {
    Where where = FindHome(arguments);
    if (!where.error.empty()) {
        Say(where.error);
        return kBadArguments;
    }
    std::optional<std::pair<std::string, std::string>> entered = ReadTwice();
    if (!entered) {
        Say("no password given: nothing changed");
        return kRefused;
    }
    auto& [password, again] = *entered;
    std::string fault;
    if (password.empty()) fault = "an empty password is refused: nothing changed";
    else if (password != again) fault = "the two passwords differ: nothing changed";
    else if (!MakeHome(where.home)) fault = where.home.string() + ": cannot make the board's home";
    else fault = SetPassword(PasswordPath(where.home), password);
    // Both entries are overwritten before the fault is looked at, so a refusal does it as well as
    // a success.
    sodium_memzero(password.data(), password.size());
    sodium_memzero(again.data(), again.size());
    if (!fault.empty()) {
        Say(fault);
        return kRefused;
    }
    std::printf("varnoll-board passwd: the sysop's password is set in %s; a running board takes it on SIGHUP\n",
                PasswordPath(where.home).c_str());
    return 0;
}

}  // namespace board::sysop
