#include "host/SystemDrive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace host {
namespace {

// What DOS finds in Z:\COMMAND.COM. The stand-in PC runs the host's shell for
// any program of that name, so the bytes are only there to be found and read.
constexpr std::string_view kComSpecText =
    "The stand-in PC's command interpreter: running it starts the host's shell.\r\n";

bool HoldsText(const std::string& path) {
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    char buffer[256];
    ssize_t count = read(descriptor, buffer, sizeof buffer);
    close(descriptor);
    return count == ssize_t(kComSpecText.size()) && std::string_view(buffer, size_t(count)) == kComSpecText;
}

// Written beside and renamed into place, so a door starting at the same moment
// never sees half a file.
bool WriteText(const std::string& directory, const std::string& path) {
    std::string temporary = directory + "/.COMMAND." + std::to_string(getpid());
    int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    bool written = write(descriptor, kComSpecText.data(), kComSpecText.size()) == ssize_t(kComSpecText.size());
    close(descriptor);
    if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

}  // namespace

std::string SystemDriveDirectory() {
    const char* temporary = getenv("TMPDIR");
    std::string directory = std::string(temporary && *temporary ? temporary : "/tmp") + "/varnoll-system-" +
                            std::to_string(getuid());
    if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) return "";
    std::string path = directory + "/COMMAND.COM";
    if (HoldsText(path) || WriteText(directory, path)) return directory;
    return "";
}

}  // namespace host
