#include "pc/dos/CommandInterpreter.h"

#include <cctype>

namespace pc::dos {
namespace {

constexpr const char* kDefaultShell = "/bin/sh";
constexpr char kEscape = 0x1B;

std::string ValueOf(const std::vector<std::string>& environment, const std::string& name) {
    for (const std::string& entry : environment)
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    return "";
}

void Replace(std::vector<std::string>& environment, const std::string& name, const std::string& value) {
    std::erase_if(environment, [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
    environment.push_back(name + "=" + value);
}

size_t SkipBlanks(const std::string& text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
}

}  // namespace

std::string ExpandPrompt(const std::string& prompt, const std::string& dosDirectory) {
    std::string text;
    for (size_t i = 0; i < prompt.size(); ++i) {
        if (prompt[i] != '$' || i + 1 == prompt.size()) {
            text += prompt[i];
            continue;
        }
        switch (std::tolower((unsigned char)prompt[++i])) {
        case '_': text += '\n'; break;
        case 'p': text += dosDirectory; break;
        case 'n': text += dosDirectory.substr(0, 1); break;
        case 'g': text += '>'; break;
        case 'l': text += '<'; break;
        case 'b': text += '|'; break;
        case 'q': text += '='; break;
        case 'e': text += kEscape; break;
        case '$': text += '$'; break;
        default: break;
        }
    }
    return text;
}

// COMMAND.COM's switches come first; "/C" takes the rest of the tail as the
// command, any other switch (/E:size, /P) means nothing to the host shell.
HostProgram InterpreterProgram(const std::string& tail, std::vector<std::string> environment,
                               const std::string& dosDirectory) {
    HostProgram program;
    std::string shell = ValueOf(environment, "SHELL");
    program.path = shell.empty() ? kDefaultShell : shell;
    size_t at = SkipBlanks(tail, 0);
    bool command = false;
    while (at < tail.size() && tail[at] == '/') {
        if (at + 1 < tail.size() && std::toupper((unsigned char)tail[at + 1]) == 'C') {
            at = SkipBlanks(tail, at + 2);
            command = true;
            break;
        }
        while (at < tail.size() && tail[at] != ' ' && tail[at] != '\t') ++at;
        at = SkipBlanks(tail, at);
    }
    if (command) {
        program.arguments = {"-c", tail.substr(at)};
    } else {
        std::string prompt = ValueOf(environment, "PROMPT");
        Replace(environment, kPromptVariable, ExpandPrompt(prompt.empty() ? "$p$g" : prompt, dosDirectory));
        Replace(environment, "PS1", std::string("${") + kPromptVariable + "}");
        // bash would read its start-up files and set a prompt of its own there.
        if (program.path.ends_with("bash")) program.arguments = {"--norc", "--noprofile"};
        program.arguments.push_back("-i");
    }
    program.environment = std::move(environment);
    return program;
}

}  // namespace pc::dos
