#include "board/ServiceManager.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace board {
namespace {

// The listeners a passed socket may be for.
const std::set<std::string> kListenerNames{"telnet", "web", "ssh"};

void CloseAll(char** names, int count) {
    for (int i = 0; i < count; ++i) {
        close(SD_LISTEN_FDS_START + i);
        std::free(names ? names[i] : nullptr);
    }
    std::free(names);
}

}  // namespace

std::set<std::string> PassedSockets::Names() const {
    std::set<std::string> names;
    for (const auto& [name, descriptor] : byName) names.insert(name);
    return names;
}

PassedSockets TakePassedSockets() {
    char** names = nullptr;
    int count = sd_listen_fds_with_names(1, &names);
    PassedSockets passed;
    if (count < 0) {
        passed.error = std::string("the sockets passed by the service manager: ") + std::strerror(-count);
        return passed;
    }
    for (int i = 0; i < count && passed.error.empty(); ++i) {
        int descriptor = SD_LISTEN_FDS_START + i;
        std::string name = names && names[i] ? names[i] : "unknown";
        std::string which = "the passed socket " + std::to_string(descriptor) + " (" + name + ")";
        if (!kListenerNames.contains(name))
            passed.error = which + ": not a name the board listens under (FileDescriptorName=telnet, web or ssh)";
        else if (passed.byName.contains(name))
            passed.error = which + ": a second socket of that name";
        else if (sd_is_socket(descriptor, AF_UNSPEC, SOCK_STREAM, 1) <= 0 ||
                 (sd_is_socket(descriptor, AF_INET, 0, -1) <= 0 && sd_is_socket(descriptor, AF_INET6, 0, -1) <= 0))
            passed.error = which + ": not a listening TCP socket";
        else
            passed.byName[name] = descriptor;
        fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    }
    if (!passed.error.empty()) {
        CloseAll(names, count);
        passed.byName.clear();
        return passed;
    }
    for (int i = 0; i < count; ++i) std::free(names ? names[i] : nullptr);
    std::free(names);
    return passed;
}

void TellServiceManager(const std::string& state) { sd_notify(0, state.c_str()); }

bool IsJournalStream(int descriptor) {
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat status {};
    if (!stream || fstat(descriptor, &status) != 0) return false;
    unsigned long long device = 0, inode = 0;
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
    return device == (unsigned long long)status.st_dev && inode == (unsigned long long)status.st_ino;
}

}  // namespace board
