#include "pc/config/SettingsReader.h"

#include <sstream>

#include "pc/config/SettingValues.h"
#include "pc/config/ShownText.h"

namespace pc {
namespace {

constexpr const char* kPrefix = "PC_";
constexpr const char* kUnknownSetting = "unknown setting";

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// An empty string when the setting is good, else what is wrong with it.
std::string Apply(std::span<SettingsLayer* const> layers, const std::string& key, const std::string& value) {
    for (SettingsLayer* layer : layers)
        for (size_t index = 0; index < layer->RowCount(); ++index)
            if (int member = 0; KeyOfRow(layer->Row(index), key, member)) return layer->Apply(index, member, value);
    return kUnknownSetting;
}

std::string ReadIni(const std::string& iniPath, const std::string& text, std::span<SettingsLayer* const> layers) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string setting = Trim(line);
        if (setting.empty() || setting[0] == ';' || setting[0] == '#' || setting[0] == '[') continue;
        size_t equals = setting.find('=');
        std::string where = iniPath + " line " + std::to_string(number);
        if (equals == std::string::npos) return where + ": not a KEY = value line";
        std::string key = Upper(Trim(setting.substr(0, equals)));
        if (key.starts_with(kPrefix)) key.erase(0, 3);
        std::string fault = Apply(layers, key, Trim(setting.substr(equals + 1)));
        if (!fault.empty()) return where + ": " + kPrefix + key + ": " + fault;
    }
    return "";
}

std::string ReadEnvironment(const std::map<std::string, std::string>& environment,
                            std::span<SettingsLayer* const> layers) {
    for (const auto& [name, value] : environment) {
        if (!name.starts_with(kPrefix) || name == "PC_INI") continue;
        std::string fault = Apply(layers, name.substr(3), value);
        if (fault == kUnknownSetting) continue;  // the host's own PC_* variables are not ours
        if (!fault.empty()) return name + ": " + fault;
    }
    return "";
}

std::string Read(const SettingsSources& sources, std::span<SettingsLayer* const> layers) {
    auto iniName = sources.environment.find("PC_INI");
    std::string iniPath = iniName != sources.environment.end() ? iniName->second : "pc.ini";
    IniRead ini = sources.readFile ? sources.readFile(iniPath) : IniRead{};
    if (ini.status == IniRead::Status::Unreadable) return iniPath + ": " + ini.fault;
    if (ini.status == IniRead::Status::Missing && iniName != sources.environment.end())
        return "PC_INI: cannot read " + iniPath;
    if (ini.status == IniRead::Status::Read)
        if (std::string fault = ReadIni(iniPath, ini.text, layers); !fault.empty()) return fault;
    if (std::string fault = ReadEnvironment(sources.environment, layers); !fault.empty()) return fault;
    for (SettingsLayer* layer : layers)
        if (std::string fault = layer->Finish(); !fault.empty()) return fault;
    return "";
}

}  // namespace

// A fault line shows a value's control bytes escaped and a long value cut.
std::string ReadSettings(const SettingsSources& sources, std::span<SettingsLayer* const> layers) {
    std::string fault = Read(sources, layers);
    return fault.empty() ? "" : ShownText(fault, kLongestFault);
}

}  // namespace pc
