#include "launcher/LauncherOptions.h"

#include <charconv>

namespace launcher {
namespace {

std::optional<int> NodeNumber(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    bool whole = !text.empty() && error == std::errc() && end == text.data() + text.size();
    if (!whole || value < 0 || value > tools::kHighestNode) return std::nullopt;
    return value;
}

std::filesystem::path BesideThisProgram(const std::string& name) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / name;
}

// The option and its value, or what is wrong with them.
std::string Take(const std::string& option, const std::string& value, LauncherOptions& options) {
    if (option == "--door") options.doorFolder = value;
    else if (option == "--home") options.home = value;
    else if (option == "--program") options.program = value;
    else if (option == "--node") {
        options.choices.node = NodeNumber(value);
        if (!options.choices.node)
            return "--node " + value + ": not a node from 0 to " + std::to_string(tools::kHighestNode);
    } else if (option == "--dorinfo-ansi") {
        if (value != "1" && value != "2") return "--dorinfo-ansi " + value + ": 1 or 2";
        options.choices.ansiAt = value == "1" ? tools::DorInfoAnsiAt::One : tools::DorInfoAnsiAt::Two;
    } else {
        return option + ": unknown option";
    }
    return "";
}

}  // namespace

const char* LauncherUsage() {
    return "usage: varnoll-door DROPFILE [--node N] [--door DIR] [--home DIR] [--alias] [--dorinfo-ansi 1|2]\n"
           "                    [--program PATH]\n";
}

LauncherOptionsResult ParseLauncherOptions(const std::vector<std::string>& arguments) {
    LauncherOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help") return {std::nullopt, true, ""};
        if (argument == "--alias") {
            options.choices.name = tools::NameChoice::Alias;
        } else if (argument.starts_with("--")) {
            if (i + 1 == arguments.size()) return {std::nullopt, false, argument + ": the value is missing"};
            if (std::string fault = Take(argument, arguments[++i], options); !fault.empty())
                return {std::nullopt, false, fault};
        } else if (options.dropFile.empty()) {
            options.dropFile = argument;
        } else {
            return {std::nullopt, false, argument + ": one drop file only"};
        }
    }
    if (options.dropFile.empty()) return {std::nullopt, false, "the drop file is missing"};
    std::error_code error;
    options.dropFile = std::filesystem::absolute(options.dropFile, error);
    if (options.doorFolder.empty()) options.doorFolder = std::filesystem::current_path(error);
    if (options.home.empty()) options.home = options.dropFile.parent_path();
    if (options.program.empty()) options.program = BesideThisProgram("varnoll");
    options.doorFolder = std::filesystem::absolute(options.doorFolder, error);
    options.home = std::filesystem::absolute(options.home, error);
    options.program = std::filesystem::absolute(options.program, error);
    return {options, false, ""};
}

}  // namespace launcher
