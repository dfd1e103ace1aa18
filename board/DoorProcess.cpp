#include "board/DoorProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <set>

extern char** environ;

namespace board {
namespace {

constexpr int kExecFailedStatus = 127;

// The service manager's word to the board alone: a door that took it would
// tell systemd the board's state, or take the board's sockets for its own.
const std::set<std::string> kBoardsOwn{"NOTIFY_SOCKET", "LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"};

std::vector<std::string> Environment(const std::vector<std::string>& settings) {
    std::map<std::string, std::string> variables;
    auto add = [&](const std::string& entry) {
        size_t equals = entry.find('=');
        if (equals != std::string::npos && !kBoardsOwn.contains(entry.substr(0, equals)))
            variables[entry.substr(0, equals)] = entry;
    };
    for (char** entry = environ; *entry; ++entry) add(*entry);
    for (const std::string& setting : settings) add(setting);
    std::vector<std::string> environment;
    for (auto& [name, entry] : variables) environment.push_back(entry);
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeDoor(const DoorLaunch& launch, int nullDevice, char** argv, char** envp) {
    setpgid(0, 0);
    dup2(nullDevice, STDIN_FILENO);
    dup2(nullDevice, STDOUT_FILENO);
    int call = launch.callDescriptor;
    // dup2(call, call) would leave close-on-exec set; the flag itself must go.
    fcntl(call, F_SETFD, 0);
    // Whatever else the board holds open (the listener, other nodes' calls,
    // the web server's sockets) never reaches a door.
    if (call > STDERR_FILENO + 1) close_range(STDERR_FILENO + 1, unsigned(call - 1), 0);
    close_range(unsigned(call + 1), UINT_MAX, 0);
    if (chdir(launch.folder.c_str()) != 0) _exit(kExecFailedStatus);
    execve(launch.program.c_str(), argv, envp);
    _exit(kExecFailedStatus);
}

}  // namespace

pid_t StartDoor(const DoorLaunch& launch) {
    std::vector<std::string> arguments{launch.program.string()};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environment = Environment(launch.settings);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    pid_t pid = fork();
    if (pid == 0) BecomeDoor(launch, launch.nullDevice, argv.data(), envp.data());
    return pid;
}

}  // namespace board
