/*
 * Turns a program name into the full path of a file and a kind that says how to start it.
 * FindProgram tries the name as given and then the PATH, and Test decides about both.
 * LocateCommandInterpreter runs COMSPEC through the same FindProgram and keeps the outcome in the
 * shared search state. It has to be called before an empty name can be answered with
 * kInterpreterItself.
 */
#include "shell/ProgramSearch.h"

#include <cctype>
#include <cstring>

#include "shell/Delimiters.h"
#include "shell/DosCall.h"
#include "shell/EnvTable.h"
#include "shell/PathParse.h"

namespace shell {
namespace {

constexpr uint16_t kDirectoryAttribute = 0x10;
constexpr const char* kDefaultInterpreter = "COMMAND.COM";

struct SearchState {
    std::string comSpecPath;
    std::string comSpecArgs;
} search;

bool SameText(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper((unsigned char)a[i]) != std::toupper((unsigned char)b[i])) return false;
    return true;
}

std::string WithoutLeadingBlanks(const std::string& text) { return text.substr(SkipBlanks(text, 0)); }

// A candidate counts when DOS can read its attributes and it is no directory.
bool Counts(const std::string& candidate) {
    if (candidate.size() > kCandidateLimit) return false;
    pc::Registers registers;
    registers.ax = 0x4300;
    registers = DosWithText(registers, candidate);
    return !registers.Carry() && !(registers.cx & kDirectoryAttribute);
}

// Step 3 of the search: the kind of a parsed name, if it is there.
int Test(int flags, ParsedPath& parsed, std::string& name) {
    // A given extension is final, and no other is tried. That includes a bare dot: "FOO." has the
    // extension ".".
    if (flags & kPathExtension) {
        int kind = SameText(parsed.extension, ".BAT") ? kBatchFile : kLoadDirectly;
        if (!(flags & kPathExists)) return kNotFound;
        name = parsed.full;
        return kind;
    }
    // Works on a copy, so name keeps the caller's text when no extension fits.
    std::string full = parsed.full;
    int kind = TryExtensions(full);
    if (kind) name = full;
    return kind;
}

int SearchPath(const ParsedPath& parsed, std::string& name) {
    std::string path = GetEnv("PATH");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        std::string element = path.substr(start, end - start);
        // For "A;B" start goes 0, 2, 4, and 4 is past the size of 3, which ends the loop. A
        // trailing ";" gives one empty element, which is skipped.
        start = end + 1;
        if (element.empty()) continue;
        if (element.back() != '\\' && element.back() != '/') element += '\\';
        ParsedPath candidate;
        int flags = ParsePath(element + parsed.name + parsed.extension, MustBeFile::Yes, candidate);
        // An element DOS cannot resolve is passed over, so that one bad directory does not end the
        // search.
        if (flags < 0) continue;
        if (int kind = Test(flags, candidate, name)) return kind;
    }
    return kNotFound;
}

}  // namespace

const std::string& ComSpecPath() { return search.comSpecPath; }
const std::string& ComSpecArgs() { return search.comSpecArgs; }

void LocateCommandInterpreter() {
    // Only success is remembered: when no interpreter was found the path is empty, and the next
    // call looks again.
    if (!search.comSpecPath.empty()) return;
    search.comSpecPath = WithoutLeadingBlanks(GetEnv("COMSPEC"));
    search.comSpecArgs.clear();
    int kind = kNotFound;
    if (!search.comSpecPath.empty()) {
        size_t delimiter = search.comSpecPath.find_first_of(kDelimiters);
        if (delimiter != std::string::npos) {
            // The options are taken out before the path is shortened, since both come from the
            // same string. The blank is added after the length limit, so the result can be one
            // character longer than it.
            search.comSpecArgs = WithoutLeadingBlanks(search.comSpecPath.substr(delimiter)).substr(0, kComSpecArgsLimit);
            if (!search.comSpecArgs.empty()) search.comSpecArgs += ' ';
            search.comSpecPath.resize(delimiter);
        }
        // The path is passed by reference and replaced in place by the full one. It is empty here
        // if COMSPEC began with a delimiter, which the next test catches.
        kind = FindProgram(search.comSpecPath);
    }
    if (search.comSpecPath.empty() || kind == kNotFound) {
        search.comSpecPath = kDefaultInterpreter;
        search.comSpecArgs.clear();
        // The default name has no drive or directory, so this looks in the current directory and
        // then along the PATH.
        if (FindProgram(search.comSpecPath) == kNotFound) search.comSpecPath.clear();
    }
}

int FindProgram(std::string& name) {
    if (name.empty()) return search.comSpecPath.empty() ? kNoInterpreterKnown : kInterpreterItself;
    ParsedPath parsed;
    int flags = ParsePath(name, MustBeFile::Yes, parsed);
    // Codes -1 to -6 go to the caller unchanged; kNoInterpreterKnown is -7 and does not collide
    // with them.
    if (flags < 0) return flags;
    if ((flags & kPathWildcard) || !(flags & kPathName)) return kNoUsableName;
    int found = Test(flags, parsed, name);
    // A drive or directory in the name, even just "C:FOO", fixes the place, so the PATH is not
    // searched.
    if (found || (flags & (kPathDrive | kPathDirectory))) return found;
    return SearchPath(parsed, name);
}

int TryExtensions(std::string& name) {
    const std::pair<const char*, int> kinds[] = {{".COM", kLoadDirectly}, {".EXE", kLoadDirectly}, {".BAT", kBatchFile}};
    for (auto [extension, kind] : kinds) {
        if (!Counts(name + extension)) continue;
        name += extension;
        return kind;
    }
    return kNotFound;
}

void ResetProgramSearch() { search = SearchState{}; }

}  // namespace shell
