#include "shell/SwapDirectory.h"

#include "shell/EnvTable.h"
#include "shell/PathParse.h"

namespace shell {
namespace {

constexpr size_t kCandidateLimit = 81;

}  // namespace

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
