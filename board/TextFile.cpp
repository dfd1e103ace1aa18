#include "board/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace board {

TextFileRead ReadTextFile(const std::string& path, size_t most, Links links) {
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == Links::Refuse ? O_NOFOLLOW : 0);
    int descriptor = ::open(path.c_str(), flags);
    if (descriptor < 0) return {std::nullopt, path + ": " + std::strerror(errno), errno == ENOENT};
    struct stat status {};
    std::string fault;
    if (::fstat(descriptor, &status) != 0) fault = std::strerror(errno);
    else if (!S_ISREG(status.st_mode)) fault = "not a regular file";
    else if (size_t(status.st_size) > most) fault = "larger than " + std::to_string(most / 1024) + " KiB";
    // One byte more than the bound tells a file that grew since fstat.
    std::string text(fault.empty() ? most + 1 : 0, '\0');
    size_t got = 0;
    while (got < text.size()) {
        ssize_t read = ::read(descriptor, text.data() + got, text.size() - got);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) fault = std::strerror(errno);
        if (read <= 0) break;
        got += size_t(read);
    }
    ::close(descriptor);
    if (fault.empty() && got > most) fault = "larger than " + std::to_string(most / 1024) + " KiB";
    if (!fault.empty()) return {std::nullopt, path + ": " + fault};
    text.resize(got);
    return {text, "", false, (status.st_mode & (S_IRWXG | S_IRWXO)) != 0};
}

}  // namespace board
