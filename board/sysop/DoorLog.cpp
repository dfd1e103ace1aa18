#include "board/sysop/DoorLog.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "app/ApplicationConfig.h"
#include "board/TextFile.h"

namespace board::sysop {
namespace {

constexpr size_t kConfigLimit = 64 * 1024;

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper((unsigned char)c));
    return text;
}

// The entry of `folder` DOS would take for `name`: its host spelling, or
// upper case as the door creates it.
std::filesystem::path Entry(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (Upper(entry.path().filename().string()) == Upper(name)) return entry.path();
    return folder / Upper(name);
}

std::vector<std::string> Parts(const std::string& dosName) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : dosName + "\\") {
        if (c != '\\' && c != '/') {
            part += c;
            continue;
        }
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    }
    return parts;
}

// Line `number` of the text, without its line end.
std::string LineOf(const std::string& text, size_t number) {
    size_t start = 0;
    for (size_t line = 1; line < number; ++line) {
        start = text.find('\n', start);
        if (start == std::string::npos) return "";
        ++start;
    }
    std::string line = text.substr(start, text.find('\n', start) - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

DoorLogPath FindDoorLog(const std::filesystem::path& doorFolder) {
    TextFileRead config = ReadTextFile(Entry(doorFolder, "VARNOLL.CFG").string(), kConfigLimit, Links::Refuse);
    if (!config.text) return {{}, "the door's VARNOLL.CFG cannot be read"};
    std::string name = LineOf(*config.text, app::kLogFileLine);
    if (name.size() >= 2 && name[1] == ':') {
        if (std::toupper((unsigned char)name[0]) != 'C')
            return {{}, "the log " + name + " is on a drive the board does not see (only C:, the door folder)"};
        name = name.substr(2);
    }
    if (name.find("..") != std::string::npos) return {{}, "the log " + name + " is outside the door folder"};
    std::vector<std::string> parts = Parts(name);
    if (parts.empty()) return {{}, "VARNOLL.CFG names no log on line 6"};
    std::filesystem::path path = doorFolder;
    for (const std::string& part : parts) path = Entry(path, part);
    return {path, ""};
}

}  // namespace board::sysop
