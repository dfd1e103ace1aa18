/*
 * Replaces a file in one step by writing a temporary one in the same folder and renaming it over
 * the old. Until the rename, a failure removes the temporary file and returns its reason.
 */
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
        // A signal before any byte was written is no failure; a short write goes on with the bytes
        // left.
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
    // The bytes must be on the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    bool written = WriteAll(descriptor, bytes) && fsync(descriptor) == 0;
    std::string fault = written ? "" : Why(path, "write");
    if (close(descriptor) != 0 && fault.empty()) fault = Why(path, "write");
    if (fault.empty() && rename(temporary.c_str(), path.c_str()) != 0) fault = Why(path, "replace");
    if (!fault.empty()) {
        unlink(temporary.c_str());
        return fault;
    }
    // A failure here is not reported, as the new file already has its name.
    SyncFolder(folder);
    return "";
}

}  // namespace board::sysop
