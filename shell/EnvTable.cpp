/*
 * Keeps a private list of NAME=value strings that PutEnv edits and GetEnv searches, and flattens
 * it into a DOS block on request. While the list is absent, GetEnv asks the runtime instead; the
 * first PutEnv fills it, and it then answers alone until ResetEnvTable drops it.
 */
#include "shell/EnvTable.h"

#include <cctype>

#include "support/runtime/Environment.h"

namespace shell {
namespace {

// Only this many characters of a name are compared in the DOS block.
constexpr size_t kDosNameLimit = 31;

struct EnvState {
    std::optional<std::vector<std::string>> table;  // empty strings are deleted entries
} env;

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper((unsigned char)c));
    return text;
}

bool NamesEntry(const std::string& entry, const std::string& name) {
    // The length test makes index name.size() valid and rejects deleted entries; the "=" test
    // keeps PATH from matching PATHEXT=..., whose fifth character is E.
    if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::toupper((unsigned char)entry[i]) != std::toupper((unsigned char)name[i])) return false;
    return true;
}

}  // namespace

std::string GetEnv(const std::string& name) {
    if (!env.table) return support::runtime::GetEnv(Upper(name.substr(0, kDosNameLimit)));
    for (const std::string& entry : *env.table)
        if (NamesEntry(entry, name)) return entry.substr(name.size() + 1);
    return "";
}

void PutEnv(const std::string& given) {
    if (!env.table) {
        env.table = support::runtime::EnvironmentStrings();
        for (std::string& entry : *env.table) entry.resize(std::min(entry.size(), kEnvEntryLimit));
    }
    std::string text = given.substr(0, kEnvEntryLimit);
    size_t equals = text.find('=');
    if (equals == std::string::npos) return;
    std::string name = Upper(text.substr(0, equals));
    text.replace(0, equals, name);
    // For "TEMP=" equals is 4 and the size is 5, so 4 + 1 == 5 means delete.
    bool deleting = equals + 1 == text.size();
    for (std::string& entry : *env.table) {
        if (!NamesEntry(entry, name)) continue;
        // A deleted entry leaves an empty slot that matches no name; setting the variable again
        // appends a new entry.
        entry = deleting ? "" : text;
        return;
    }
    if (!deleting) env.table->push_back(text);
}

bool EnvTableExists() { return env.table.has_value(); }

std::optional<std::vector<uint8_t>> EnvTableBlock() {
    if (!env.table) return std::nullopt;
    std::vector<uint8_t> block;
    for (const std::string& entry : *env.table) {
        if (entry.empty()) continue;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

void ResetEnvTable() { env = EnvState{}; }

}  // namespace shell
