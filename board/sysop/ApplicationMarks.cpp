#include "board/sysop/ApplicationMarks.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "board/CallLog.h"
#include "board/TextFile.h"
#include "board/sysop/SmallFiles.h"

namespace board::sysop {
namespace {

constexpr size_t kFileLimit = 16 * 1024 * 1024;
constexpr size_t kHashBytes = 16;

// A text field of an entry: false when it is there and not a text.
bool TextField(const nlohmann::json& entry, const char* name, std::string& into) {
    auto found = entry.find(name);
    if (found == entry.end()) return true;
    if (!found->is_string()) return false;
    into = found->get<std::string>();
    return true;
}

std::optional<Marks> Parse(const std::string& bytes, std::string& why) {
    nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("marks") || !json["marks"].is_object()) {
        why = "not a marks file";
        return std::nullopt;
    }
    Marks marks;
    for (const auto& [key, value] : json["marks"].items()) {
        MarkEntry entry;
        entry.mark.clear();
        bool good = value.is_object() && TextField(value, "mark", entry.mark) && TextField(value, "note", entry.note) &&
                    TextField(value, "changed", entry.changed);
        if (!good || !IsMarkName(entry.mark) || entry.note.size() > kLongestNote) {
            why = "the entry " + key + " is not a mark";
            return std::nullopt;
        }
        marks[key] = std::move(entry);
    }
    return marks;
}

std::string Serialise(const Marks& marks) {
    nlohmann::json entries = nlohmann::json::object();
    for (const auto& [key, entry] : marks)
        entries[key] = {{"mark", entry.mark}, {"note", entry.note}, {"changed", entry.changed}};
    return nlohmann::json{{"marks", entries}}.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Held while one change reads and replaces the file.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path)
        : descriptor_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        while (descriptor_ >= 0 && flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    bool Held() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

std::string StampForName() {
    std::string stamp = TimeStamp(WallClock::now());
    std::erase_if(stamp, [](char c) { return c == '-' || c == ':' || c == ' '; });
    return stamp;
}

}  // namespace

bool IsMarkName(const std::string& name) {
    return std::find(std::begin(kMarkNames), std::end(kMarkNames), name) != std::end(kMarkNames);
}

std::string ApplicationKey(const logview::Listed& application) {
    if (sodium_init() < 0) std::abort();
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kHashBytes);
    auto add = [&state](std::string_view text) {
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    };
    for (std::string_view line : application.application.lines) {
        add(line);
        add("\n");
    }
    add(application.application.cut);
    unsigned char hash[kHashBytes];
    crypto_generichash_final(&state, hash, sizeof hash);
    char hex[kHashBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return application.file.filename().string() + "@" + std::to_string(application.application.byte) + "#" + hex;
}

std::filesystem::path MarksPathFor(const std::filesystem::path& log) { return log.string() + ".marks"; }

MarksRead ApplicationMarks::Load() const {
    TextFileRead file = ReadTextFile(file_.string(), kFileLimit, Links::Refuse);
    if (file.missing) return {};
    std::string why = file.error;
    if (file.text)
        if (std::optional<Marks> marks = Parse(*file.text, why)) return {std::move(*marks), ""};
    return {{}, file_.string() + " is damaged (" + why + "): no marks shown; the next mark saved keeps it aside"};
}

std::string ApplicationMarks::Set(const std::string& key, const MarkEntry& entry) {
    if (!IsMarkName(entry.mark)) return "no such mark: " + entry.mark;
    if (entry.note.size() > kLongestNote) return "the note is longer than " + std::to_string(kLongestNote) + " bytes";
    FileLock lock(file_.string() + ".lock");
    if (!lock.Held()) return file_.string() + ".lock: cannot be made: " + std::strerror(errno);
    TextFileRead file = ReadTextFile(file_.string(), kFileLimit, Links::Refuse);
    Marks marks;
    if (!file.missing) {
        std::string why = file.error;
        std::optional<Marks> read = file.text ? Parse(*file.text, why) : std::nullopt;
        if (read) {
            marks = std::move(*read);
        } else {
            std::filesystem::path aside = file_.string() + ".damaged-" + StampForName();
            if (rename(file_.c_str(), aside.c_str()) != 0)
                return file_.string() + " is damaged and cannot be kept aside: " + std::strerror(errno);
        }
    }
    if (entry.mark == "new" && entry.note.empty()) marks.erase(key);
    else marks[key] = entry;
    return WriteAtomically(file_, Serialise(marks));
}

}  // namespace board::sysop
