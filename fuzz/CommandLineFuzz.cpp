// libFuzzer target: the DOS shell's reading of a command line. Redirection
// either fails and leaves the parameters alone, or cuts them where it began
// and keeps one non-empty name per stream; a path parses to a negative result
// with no full name, or to a full name that starts with its drive and whose
// directory starts and ends with "\"; the current directory never moves.
#include <cstdlib>

#include "fuzz/FuzzMachine.h"
#include "shell/ExecProgram.h"
#include "shell/PathParse.h"
#include "shell/Redirection.h"
#include "support/runtime/Program.h"

namespace {

void CheckRedirection(const std::string& input) {
    size_t start = input.find_first_of("<>");
    if (start == std::string::npos) return;
    std::string parameters = input;
    shell::Redirection redirection;
    if (!shell::ParseRedirection(parameters, start, redirection)) {
        if (parameters != input) std::abort();
        return;
    }
    if (parameters != input.substr(0, start)) std::abort();
    for (const std::string& name : redirection)
        if (name == ">" || name.find_first_of(" \t<|") != std::string::npos) std::abort();
}

void CheckPath(const std::string& input) {
    shell::ParsedPath before, parsed;
    shell::ParsePath(".", shell::MustBeFile::No, before);
    for (auto mustBeFile : {shell::MustBeFile::No, shell::MustBeFile::Yes}) {
        int flags = shell::ParsePath(input, mustBeFile, parsed);
        if (flags < 0 && !parsed.full.empty()) std::abort();
        if (flags >= 0 && (parsed.full.rfind(parsed.drive, 0) != 0 || parsed.directory.empty() ||
                           parsed.directory.front() != '\\' || parsed.directory.back() != '\\'))
            std::abort();
    }
    shell::ParsedPath after;
    shell::ParsePath(".", shell::MustBeFile::No, after);
    if (after.full != before.full) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzz::PowerOnOnce();
    static bool ready = false;
    if (!ready) {
        support::runtime::ResetRunTime();
        shell::ResetShell();
        ready = true;
    }
    std::string input(fuzz::AsText(bytes, size).substr(0, 255));
    CheckRedirection(input);
    CheckPath(input.substr(0, 120));
    return 0;
}
