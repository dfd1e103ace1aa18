#include "pc/config/Settings.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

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

bool ParseUnsigned(const std::string& text, unsigned long maximum, unsigned long& value) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    if (text.size() > 9) return false;
    value = std::stoul(text);
    return value <= maximum;
}

class Parser {
public:
    explicit Parser(Settings& settings) : settings_(settings) {}

    // An empty string when the setting is good, else what is wrong with it.
    std::string Apply(const std::string& key, const std::string& value) {
        std::string upper = Upper(value);
        if (key == "CONSOLE") return Choose(upper, {{"TERMINAL", [&] { settings_.console = ConsoleKind::Terminal; }},
                                                    {"NONE", [&] { settings_.console = ConsoleKind::None; }}});
        if (key == "CLOCK")
            return Choose(upper, {{"HOST", [&] { settings_.clock.kind = clock::Kind::Host; }},
                                  {"VIRTUAL", [&] { settings_.clock.kind = clock::Kind::Virtual; }}});
        if (key == "CLOCK_START") {
            if (!clock::ParseStartTime(value, settings_.clock.startLocalUs))
                return "not a time (YYYY-MM-DD HH:MM:SS or HH:MM:SS): '" + value + "'";
            return "";
        }
        if (key == "CLOCK_RATE") {
            char* end = nullptr;
            double rate = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(rate > 0) || rate > 100000)
                return "not a positive number up to 100000: '" + value + "'";
            settings_.clock.rate = rate;
            return "";
        }
        if (key.size() == 7 && key.starts_with("DRIVE_") && std::isalpha((unsigned char)key[6])) {
            if (value.empty()) return "empty directory";
            settings_.drives[key[6]] = value;
            return "";
        }
        if (key.size() == 4 && key.starts_with("COM") && key[3] >= '1' && key[3] <= '8') {
            settings_.lines[key[3] - '1'] = value.empty() ? "none" : value;
            return "";
        }
        if (key.size() == 5 && key.starts_with("UART") && key[4] >= '1' && key[4] <= '8') {
            UartKind& uart = settings_.uarts[key[4] - '1'];
            return Choose(upper, {{"8250", [&] { uart = UartKind::Uart8250; }},
                                  {"16450", [&] { uart = UartKind::Uart16450; }},
                                  {"16550", [&] { uart = UartKind::Uart16550; }},
                                  {"16550A", [&] { uart = UartKind::Uart16550A; }}});
        }
        if (key == "FOSSIL")
            return Choose(upper, {{"ON", [&] { settings_.fossil = true; }}, {"OFF", [&] { settings_.fossil = false; }}});
        if (key == "EMS_KB") return Kilobytes(value, 32768, settings_.emsKb);
        if (key == "XMS_KB") return Kilobytes(value, 65535, settings_.xmsKb);
        if (key == "VIDEO")
            return Choose(upper, {{"VGA", [&] { settings_.video = VideoAdapter::Vga; }},
                                  {"EGA", [&] { settings_.video = VideoAdapter::Ega; }},
                                  {"CGA", [&] { settings_.video = VideoAdapter::Cga; }},
                                  {"MDA", [&] { settings_.video = VideoAdapter::Mda; }}});
        if (key == "DOS_VERSION") return DosVersion(value);
        if (key == "MODEL")
            return Choose(upper, {{"AT", [&] { settings_.model = ModelKind::At; }},
                                  {"PS/2", [&] { settings_.model = ModelKind::Ps2; }},
                                  {"PS2", [&] { settings_.model = ModelKind::Ps2; }}});
        if (key == "TRACE") return Trace(value);
        if (key == "FAULT_WRITE") {
            unsigned long number = 0;
            if (!ParseUnsigned(value, 999'999'999, number)) return "not a write number: '" + value + "'";
            settings_.faultWrite = unsigned(number);
            return "";
        }
        return "unknown setting";
    }

private:
    using Choice = std::pair<const char*, std::function<void()>>;

    static std::string Choose(const std::string& upper, std::initializer_list<Choice> choices) {
        std::string names;
        for (const auto& [name, apply] : choices) {
            if (upper == name) {
                apply();
                return "";
            }
            names += names.empty() ? name : std::string(", ") + name;
        }
        return "'" + upper + "' is not one of " + names;
    }

    static std::string Kilobytes(const std::string& value, unsigned long maximum, unsigned& into) {
        unsigned long kb = 0;
        if (!ParseUnsigned(value, maximum, kb)) return "not a size in KB from 0 to " + std::to_string(maximum) + ": '" + value + "'";
        into = unsigned(kb);
        return "";
    }

    std::string DosVersion(const std::string& value) {
        unsigned major = 0, minor = 0;
        char tail = 0;
        if (std::sscanf(value.c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major < 2 || major > 9 || minor > 99)
            return "not a DOS version such as 3.30: '" + value + "'";
        settings_.dosMajor = uint8_t(major);
        settings_.dosMinor = uint8_t(minor);
        return "";
    }

    // "FILE" or "FILE:category,category"
    std::string Trace(const std::string& value) {
        std::string upper = Upper(value);
        if (upper.empty() || upper == "OFF") {
            settings_.traceFile.clear();
            return "";
        }
        size_t colon = value.rfind(':');
        settings_.traceFile = colon == std::string::npos ? value : value.substr(0, colon);
        settings_.traceCategories = colon == std::string::npos ? "all" : value.substr(colon + 1);
        if (settings_.traceFile.empty()) return "no trace file named";
        return "";
    }

    Settings& settings_;
};

std::string CheckDrives(const Settings& settings) {
    for (const auto& [letter, directory] : settings.drives) {
        std::error_code error;
        if (!std::filesystem::is_directory(directory, error))
            return std::string(kPrefix) + "DRIVE_" + letter + ": no such directory: " + directory;
    }
    return "";
}

}  // namespace

Settings::Settings() {
    drives['C'] = "/";
    lines.fill("none");
    uarts.fill(UartKind::Uart16550A);
}

SettingsResult LoadSettings(const SettingsSources& sources) {
    Settings settings;
    settings.console = sources.standardOutputIsTerminal ? ConsoleKind::Terminal : ConsoleKind::None;
    Parser parser(settings);

    auto iniName = sources.environment.find("PC_INI");
    std::string iniPath = iniName != sources.environment.end() ? iniName->second : "pc.ini";
    std::optional<std::string> ini = sources.readFile ? sources.readFile(iniPath) : std::nullopt;
    if (!ini && iniName != sources.environment.end()) return {std::nullopt, "PC_INI: cannot read " + iniPath};
    if (ini) {
        std::istringstream lines(*ini);
        std::string line;
        for (int number = 1; std::getline(lines, line); ++number) {
            std::string text = Trim(line);
            if (text.empty() || text[0] == ';' || text[0] == '#' || text[0] == '[') continue;
            size_t equals = text.find('=');
            std::string where = iniPath + " line " + std::to_string(number);
            if (equals == std::string::npos) return {std::nullopt, where + ": not a KEY = value line"};
            std::string key = Upper(Trim(text.substr(0, equals)));
            if (key.starts_with(kPrefix)) key.erase(0, 3);
            std::string fault = parser.Apply(key, Trim(text.substr(equals + 1)));
            if (!fault.empty()) return {std::nullopt, where + ": " + kPrefix + key + ": " + fault};
        }
    }
    for (const auto& [name, value] : sources.environment) {
        if (!name.starts_with(kPrefix) || name == "PC_INI") continue;
        std::string fault = parser.Apply(name.substr(3), value);
        if (fault == "unknown setting") continue;  // the host's own PC_* variables are not ours
        if (!fault.empty()) return {std::nullopt, name + ": " + fault};
    }
    if (std::string fault = CheckDrives(settings); !fault.empty()) return {std::nullopt, fault};
    // A caller on standard input and output leaves no terminal for the console.
    for (const std::string& line : settings.lines)
        if (line == "stdio" || line.starts_with("stdio,")) settings.console = ConsoleKind::None;
    return {settings, ""};
}

SettingsSources HostSettingsSources() {
    SettingsSources sources;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        size_t equals = text.find('=');
        if (equals != std::string::npos) sources.environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    sources.readFile = [](const std::string& path) -> std::optional<std::string> {
        std::ifstream file(path, std::ios::binary);
        if (!file) return std::nullopt;
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    };
    sources.standardOutputIsTerminal = ::isatty(1) == 1;
    return sources;
}

}  // namespace pc
