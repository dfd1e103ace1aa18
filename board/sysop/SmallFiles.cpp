#include "board/sysop/SmallFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace board::sysop {
namespace {

std::string Why(const std::filesystem::path& path, const char* doing) {
    return path.string() + ": cannot " + doing + ": " + std::strerror(errno);
}

bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t wrote = write(descriptor, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes.remove_prefix(size_t(wrote));
    }
    return true;
}

// The rename itself is on the disk only once its folder is.
void SyncFolder(const std::filesystem::path& folder) {
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    fsync(descriptor);
    close(descriptor);
}

}  // namespace

std::string WriteAtomically(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp makes it 0600 whatever the umask.
    int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) return Why(folder, "write a file in");
    bool written = WriteAll(descriptor, bytes) && fsync(descriptor) == 0;
    std::string fault = written ? "" : Why(path, "write");
    if (close(descriptor) != 0 && fault.empty()) fault = Why(path, "write");
    if (fault.empty() && rename(temporary.c_str(), path.c_str()) != 0) fault = Why(path, "replace");
    if (!fault.empty()) {
        unlink(temporary.c_str());
        return fault;
    }
    SyncFolder(folder);
    return "";
}

SmallFile ReadSmallFile(const std::filesystem::path& path, size_t limit) {
    SmallFile file;
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (descriptor < 0) {
        file.missing = errno == ENOENT;
        if (!file.missing) file.error = Why(path, "read");
        return file;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        file.error = path.string() + ": not a regular file";
    } else if (size_t(status.st_size) > limit) {
        file.error = path.string() + ": longer than " + std::to_string(limit) + " bytes";
    } else {
        file.othersMayRead = (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
        char buffer[4096];
        for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                file.error = Why(path, "read");
                break;
            }
            file.bytes.append(buffer, size_t(got));
            if (file.bytes.size() > limit) {
                file.error = path.string() + ": longer than " + std::to_string(limit) + " bytes";
                break;
            }
        }
    }
    close(descriptor);
    return file;
}

}  // namespace board::sysop
