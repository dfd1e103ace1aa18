/*
 * Gathers what the settings parser needs from this process: the environment copied into a map now,
 * a file reader to be called later, and whether standard output is a terminal.
 */
#include "host/HostSettings.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace host {

pc::SettingsSources HostSettingsSources() {
    pc::SettingsSources sources;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        size_t equals = text.find('=');
        // Splits at the first '=' only, so "A=b=c" gives name "A" and value "b=c"; an entry
        // without '=' is dropped.
        if (equals != std::string::npos) sources.environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    sources.readFile = [](const std::string& path) {
        using Status = pc::IniRead::Status;
        std::error_code error;
        auto kind = std::filesystem::status(path, error).type();
        if (kind == std::filesystem::file_type::not_found) return pc::IniRead{};
        // Caught before the open, because opening a directory for reading can succeed and would
        // then pass for an empty file.
        if (kind == std::filesystem::file_type::directory) return pc::IniRead{Status::Unreadable, "", "is a directory"};
        std::ifstream file(path, std::ios::binary);
        if (!file) return pc::IniRead{Status::Unreadable, "", std::strerror(errno)};
        std::ostringstream text;
        text << file.rdbuf();
        return pc::IniRead{Status::Read, text.str(), ""};
    };
    sources.standardOutputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    return sources;
}

}  // namespace host
