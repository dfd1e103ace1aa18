#include "shell/SwapDirectory.h"

#include <cctype>

#include "shell/DosCall.h"
#include "shell/EnvTable.h"
#include "shell/PathParse.h"

namespace shell {
namespace {

constexpr size_t kCandidateLimit = 81;
constexpr uint16_t kFoundName = 0x1E;  // in the find-first buffer
constexpr std::string_view kUniquePrefix = "5A";
constexpr std::string_view kDos2Stem = "BRAVIO.";

bool All(std::string_view text, bool (*test)(int)) {
    for (char c : text)
        if (!test((unsigned char)c)) return false;
    return true;
}

bool Uppercase(int c) { return std::isupper(c); }
bool HexDigit(int c) { return std::isdigit(c) || (c >= 'A' && c <= 'F'); }

// The plain files in the directory, by name.
std::vector<std::string> FilesIn(const std::string& directory) {
    OwnTransferArea area;
    std::vector<std::string> names;
    pc::Registers find;
    find.ax = 0x4E00;
    find.cx = 0;
    for (bool found = !DosWithText(find, directory + "*.*").Carry(); found;) {
        names.push_back(TextAt(area.Buffer() + kFoundName, 13));
        pc::Registers next;
        next.ax = 0x4F00;
        found = !Dos(next).Carry();
    }
    return names;
}

}  // namespace

bool IsSwapFileName(std::string_view name) {
    if (name.size() == 8 && name.starts_with(kUniquePrefix)) return All(name, HexDigit);
    return name.size() == kDos2Stem.size() + 3 && name.starts_with(kDos2Stem) &&
           All(name.substr(kDos2Stem.size()), Uppercase);
}

std::vector<std::string> RemoveLeftSwapFiles() {
    std::vector<std::string> removed;
    std::optional<std::string> directory = FindSwapDirectory();
    if (!directory) return removed;
    for (const std::string& name : FilesIn(*directory)) {
        if (!IsSwapFileName(name)) continue;
        pc::Registers remove;
        remove.ax = 0x4100;
        if (!DosWithText(remove, *directory + name).Carry()) removed.push_back(*directory + name);
    }
    return removed;
}

std::optional<std::string> FindSwapDirectory() {
    for (std::string candidate : {GetEnv("TMP"), GetEnv("TEMP"), std::string(".\\"), std::string("\\")}) {
        candidate.resize(std::min(candidate.size(), kCandidateLimit));
        if (candidate.empty()) continue;
        ParsedPath parsed;
        int flags = ParsePath(candidate, MustBeFile::No, parsed);
        if (flags > 0 && (flags & kPathIsDirectory) && !(flags & kPathReadOnly)) return parsed.full;
    }
    return std::nullopt;
}

void NextSwapName(std::string& name, size_t& position) {
    if (name[position] >= 'Z') --position;
    if (name[position] == '.') --position;
    ++name[position];
}

}  // namespace shell
