#pragma once
#include <functional>
#include <map>
#include <span>
#include <string>

#include "pc/config/SettingsLayer.h"

// The settings as a sysop gives them: a pc.ini file (in the current directory,
// or the file PC_INI names) and PC_* environment variables, which win over the
// file, read into the layers that own their keys.
namespace pc {

// What reading pc.ini found: no file there, its text, or why it cannot be read.
struct IniRead {
    enum class Status { Missing, Read, Unreadable } status = Status::Missing;
    std::string text;   // Read
    std::string fault;  // Unreadable: such as "is a directory"
};

// Where the settings come from: the environment (name -> value) and how to read
// a file. Kept apart so tests give both.
struct SettingsSources {
    std::map<std::string, std::string> environment;
    std::function<IniRead(const std::string& path)> readFile;
    bool standardOutputIsTerminal = false;
};

// pc.ini, then the environment, then each layer's own rules. An empty string,
// or one line naming the setting and the fault. A key in pc.ini that no layer
// owns is a fault; a PC_* variable that none owns is the host's own, and left.
std::string ReadSettings(const SettingsSources& sources, std::span<SettingsLayer* const> layers);

}  // namespace pc
