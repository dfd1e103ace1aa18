#include "host/HostSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

extern char** environ;

namespace host {
namespace {

// A settings file is a few lines; past this it is no file a sysop wrote.
constexpr size_t kLargestSettingsFile = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Up to `room` bytes; `fault` says why the reading stopped short, if it did.
std::string ReadUpTo(int descriptor, size_t room, std::string& fault) {
    std::string text(room, '\0');
    size_t got = 0;
    while (got < room) {
        ssize_t read = ::read(descriptor, text.data() + got, room - got);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) fault = std::strerror(errno);
        if (read <= 0) break;
        got += size_t(read);
    }
    text.resize(got);
    return text;
}

// Only a regular file is read, and never past the bound: a device or a FIFO
// named in its place (/dev/zero, /dev/urandom, a pipe nobody writes) would
// grow without end or hang the start. An editor's UTF-8 byte-order mark goes.
pc::IniRead ReadSettingsFile(const std::string& path) {
    using Status = pc::IniRead::Status;
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0 && errno == ENOENT) return pc::IniRead{};
    if (descriptor < 0) return {Status::Unreadable, "", std::strerror(errno)};
    struct stat status {};
    std::string fault;
    if (::fstat(descriptor, &status) != 0) fault = std::strerror(errno);
    else if (S_ISDIR(status.st_mode)) fault = "is a directory";
    else if (!S_ISREG(status.st_mode)) fault = "is not a regular file";
    else if (size_t(status.st_size) > kLargestSettingsFile) fault = "is larger than 64 KiB";
    std::string text = fault.empty() ? ReadUpTo(descriptor, kLargestSettingsFile + 1, fault) : "";
    ::close(descriptor);
    if (fault.empty() && text.size() > kLargestSettingsFile) fault = "is larger than 64 KiB";  // it grew meanwhile
    if (!fault.empty()) return {Status::Unreadable, "", fault};
    if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    return {Status::Read, text, ""};
}

}  // namespace

pc::SettingsSources HostSettingsSources() {
    pc::SettingsSources sources;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        size_t equals = text.find('=');
        if (equals != std::string::npos) sources.environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    sources.readFile = ReadSettingsFile;
    sources.standardOutputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    return sources;
}

}  // namespace host
