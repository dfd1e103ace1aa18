#include "host/HostSettings.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace host {

pc::SettingsSources HostSettingsSources() {
    pc::SettingsSources sources;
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
    sources.standardOutputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    return sources;
}

}  // namespace host
