#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/dropfile/DropFile.h"

// varnoll-door's command line, as a board's door entry gives it.
namespace launcher {

struct LauncherOptions {
    std::filesystem::path dropFile;
    tools::ImportChoices choices;      // --node, --alias, --dorinfo-ansi
    std::filesystem::path doorFolder;  // holds VARNOLL.CFG; default the current directory
    std::filesystem::path home;        // the node files' folder; default the drop file's
    std::filesystem::path program;     // the door; default varnoll beside the launcher
};

struct LauncherOptionsResult {
    std::optional<LauncherOptions> options;
    bool help = false;
    std::string error;  // one line for the sysop
};

// Every path comes back absolute: the door runs in its own folder.
LauncherOptionsResult ParseLauncherOptions(const std::vector<std::string>& arguments);
const char* LauncherUsage();

}  // namespace launcher
