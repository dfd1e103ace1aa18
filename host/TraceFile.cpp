#include "pc/trace/HostTraceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pc::trace::host {
namespace {

// Buffered: a port trace writes a line for every register access.
std::FILE* file = nullptr;

}  // namespace

// Every byte a caller types is in the trace, and each run writes it anew:
// the owner's alone, even a file an earlier run left open to others.
std::string OpenTraceFile(const std::string& path) {
    CloseTraceFile();
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
    if (descriptor < 0) return std::strerror(errno);
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) ::fchmod(descriptor, 0600);
    file = ::fdopen(descriptor, "w");
    if (file) return "";
    int error = errno;
    ::close(descriptor);
    return std::strerror(error);
}

void WriteTraceLine(std::string_view line) {
    if (file) std::fwrite(line.data(), 1, line.size(), file);
}

void CloseTraceFile() {
    if (file) std::fclose(file);
    file = nullptr;
}

}  // namespace pc::trace::host
