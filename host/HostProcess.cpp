#include "host/HostProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "host/terminal/Terminal.h"

namespace host {
namespace {

// While the child runs, Ctrl-C and Ctrl-\ on the terminal are the child's
// (POSIX system() does the same), and the door waits in waitpid at no cost.
class SignalsForChild {
public:
    SignalsForChild() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &interrupt_);
        sigaction(SIGQUIT, &ignore, &quit_);
    }
    ~SignalsForChild() {
        sigaction(SIGINT, &interrupt_, nullptr);
        sigaction(SIGQUIT, &quit_, nullptr);
    }
    SignalsForChild(const SignalsForChild&) = delete;
    SignalsForChild& operator=(const SignalsForChild&) = delete;

private:
    struct sigaction interrupt_ {};
    struct sigaction quit_ {};
};

bool UsesConsole(const pc::dos::HostProgram& program) {
    for (const pc::dos::ChildStream& stream : program.streams)
        if (stream.kind == pc::dos::StreamKind::Console) return true;
    return false;
}

// In the child after fork: only async-signal-safe calls until execve.
[[noreturn]] void BecomeChild(const pc::dos::HostProgram& program, char* const* argv, char* const* envp, int report) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int stream = 0; stream < 3; ++stream) {
        const pc::dos::ChildStream& wanted = program.streams[size_t(stream)];
        int source = wanted.kind == pc::dos::StreamKind::Descriptor ? wanted.descriptor
                     : wanted.kind == pc::dos::StreamKind::Null    ? open("/dev/null", O_RDWR)
                                                               : stream;
        if (source >= 0 && source != stream) dup2(source, stream);
    }
    execve(program.path.c_str(), argv, envp);
    int error = errno;
    ssize_t ignored = write(report, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

pc::dos::ChildOutcome OutcomeOf(int status) {
    if (WIFEXITED(status)) return {pc::dos::ChildEnd::Exited, uint8_t(WEXITSTATUS(status))};
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) return {pc::dos::ChildEnd::Interrupted, 0};
    return {pc::dos::ChildEnd::Killed, uint8_t(128 + WTERMSIG(status))};
}

}  // namespace

pc::dos::ChildOutcome RunHostProgram(const pc::dos::HostProgram& program) {
    std::vector<std::string> words{program.path};
    words.insert(words.end(), program.arguments.begin(), program.arguments.end());
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = program.environment;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The child writes its execve error here; a close on exec says it started.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {};
    bool console = UsesConsole(program);
    if (console) SuspendTerminal();
    SignalsForChild signals;
    pid_t child = fork();
    if (child == 0) BecomeChild(program, argv.data(), envp.data(), report[1]);
    close(report[1]);
    pc::dos::ChildOutcome outcome;
    if (child > 0) {
        int error = 0;
        ssize_t got;
        while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (got <= 0) outcome = OutcomeOf(status);
    }
    close(report[0]);
    if (console) ResumeTerminal();
    return outcome;
}

}  // namespace host
