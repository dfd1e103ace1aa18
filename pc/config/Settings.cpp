#include "pc/config/Settings.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "pc/config/SettingsTable.h"
#include "pc/config/ShownText.h"
#include "pc/dos/HostFileSystem.h"

namespace pc {
namespace {

constexpr const char* kPrefix = "PC_";

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

constexpr const char* kUnknownSetting = "unknown setting";

// An empty string when the setting is good, else what is wrong with it.
std::string Apply(Settings& settings, const std::string& key, const std::string& value) {
    int member = 0;
    const SettingRow* row = FindSetting(key, member);
    if (!row) return kUnknownSetting;
    return row->apply(settings, member, value);
}

std::string CheckDrives(const Settings& settings) {
    for (const auto& [letter, directory] : settings.dos.drives)
        if (!dos::host::StatHostPath(directory).directory)
            return std::string(kPrefix) + "DRIVE_" + letter + ": no such directory: " + directory;
    return "";
}

// A fault line shows a value's control bytes escaped and a long value cut.
SettingsResult Refused(const std::string& fault) { return {std::nullopt, ShownText(fault, kLongestFault)}; }

}  // namespace

Settings::Settings() {
    for (const SettingRow& row : SettingsTable()) {
        if (row.defaultValue.empty()) continue;
        std::string value(row.defaultValue);
        if (row.family == SettingFamily::ComPorts)
            for (int port = 0; port < uart::kComPorts; ++port) row.apply(*this, port, value);
        else
            row.apply(*this, 0, value);
    }
    dos.drives['C'] = "/";
}

SettingsResult LoadSettings(const SettingsSources& sources) {
    Settings settings;
    settings.console = sources.standardOutputIsTerminal ? ConsoleKind::Terminal : ConsoleKind::None;

    auto iniName = sources.environment.find("PC_INI");
    std::string iniPath = iniName != sources.environment.end() ? iniName->second : "pc.ini";
    IniRead ini = sources.readFile ? sources.readFile(iniPath) : IniRead{};
    if (ini.status == IniRead::Status::Unreadable) return Refused(iniPath + ": " + ini.fault);
    if (ini.status == IniRead::Status::Missing && iniName != sources.environment.end())
        return Refused("PC_INI: cannot read " + iniPath);
    if (ini.status == IniRead::Status::Read) {
        std::istringstream lines(ini.text);
        std::string line;
        for (int number = 1; std::getline(lines, line); ++number) {
            std::string text = Trim(line);
            if (text.empty() || text[0] == ';' || text[0] == '#' || text[0] == '[') continue;
            size_t equals = text.find('=');
            std::string where = iniPath + " line " + std::to_string(number);
            if (equals == std::string::npos) return Refused(where + ": not a KEY = value line");
            std::string key = Upper(Trim(text.substr(0, equals)));
            if (key.starts_with(kPrefix)) key.erase(0, 3);
            std::string fault = Apply(settings, key, Trim(text.substr(equals + 1)));
            if (!fault.empty()) return Refused(where + ": " + kPrefix + key + ": " + fault);
        }
    }
    for (const auto& [name, value] : sources.environment) {
        if (!name.starts_with(kPrefix) || name == "PC_INI") continue;
        std::string fault = Apply(settings, name.substr(3), value);
        if (fault == kUnknownSetting) continue;  // the host's own PC_* variables are not ours
        if (!fault.empty()) return Refused(name + ": " + fault);
    }
    if (std::string fault = CheckDrives(settings); !fault.empty()) return Refused(fault);
    // A caller on standard input and output leaves no terminal for the console.
    for (const std::string& line : settings.lines)
        if (line == "stdio" || line.starts_with("stdio,")) settings.console = ConsoleKind::None;
    return {settings, ""};
}

}  // namespace pc
