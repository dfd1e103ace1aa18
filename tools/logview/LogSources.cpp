#include "tools/logview/LogSources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace logview {
namespace {

// The whole of a regular file through a read-only descriptor; the error's text when it cannot be read.
std::optional<std::string> ReadWhole(const std::filesystem::path& path, std::string& error) {
    // Not held up by a FIFO that no one writes to: it is refused below.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    auto fail = [&](std::string why) {
        error = std::move(why);
        close(fd);
        return std::nullopt;
    };
    // A device or a FIFO is no log, and one such as /dev/zero would never end.
    struct stat status;
    if (fstat(fd, &status) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(status.st_mode)) return fail(std::strerror(EISDIR));
    if (!S_ISREG(status.st_mode)) return fail("not a regular file");
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            text.append(buffer, size_t(got));
        else if (errno != EINTR)
            return fail(std::strerror(errno));
    }
    close(fd);
    return text;
}

bool Digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::filesystem::path> OwnFilesBeside(const std::filesystem::path& log,
                                                  std::vector<std::string>& unreadable) {
    std::filesystem::path directory = log.parent_path().empty() ? "." : log.parent_path();
    std::vector<std::filesystem::path> own;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error))
        if (StampOf(entry->path().filename().string()) && entry->path().filename() != log.filename())
            own.push_back(log.parent_path() / entry->path().filename());
    if (error) unreadable.push_back(directory.string() + ": " + error.message());
    std::sort(own.begin(), own.end());
    return own;
}

}  // namespace

std::optional<OwnFileStamp> StampOf(const std::string& name) {
    if (name.size() != 12 || !Digits(name.substr(0, 8)) || name[8] != '.' || !Digits(name.substr(11)))
        return std::nullopt;
    if (std::toupper(uint8_t(name[9])) != 'A' || std::toupper(uint8_t(name[10])) != 'P') return std::nullopt;
    return OwnFileStamp{std::stoi(name.substr(0, 2)),
                        name.substr(2, 2) + ":" + name.substr(4, 2) + ":" + name.substr(6, 2), name[11] - '0'};
}

bool Applications::AnyTorn() const {
    return std::any_of(listed.begin(), listed.end(), [](const Listed& one) { return one.application.Torn(); });
}

Applications ReadApplications(const std::filesystem::path& log, OwnFiles ownFiles) {
    Applications applications;
    auto readFile = [&](const std::filesystem::path& path, std::optional<OwnFileStamp> own) {
        std::string error;
        std::optional<std::string> text = ReadWhole(path, error);
        if (!text) {
            applications.unreadable.push_back(path.string() + ": " + error);
            return false;
        }
        const std::string& kept = applications.texts.emplace_back(std::move(*text));
        for (app::LoggedApplication& application : app::ReadLog(kept))
            applications.listed.push_back({path, own, std::move(application)});
        return true;
    };
    applications.logRead = readFile(log, std::nullopt);
    if (!applications.logRead || ownFiles == OwnFiles::Without) return applications;
    for (const std::filesystem::path& own : OwnFilesBeside(log, applications.unreadable))
        readFile(own, StampOf(own.filename().string()));
    return applications;
}

}  // namespace logview
