#include "host/config/Settings.h"

namespace host {
namespace {

std::string TakeConsoleFromStdio(Settings& settings) {
    for (const std::string& line : settings.lines)
        if (line == "stdio" || line.starts_with("stdio,")) settings.console = ConsoleKind::None;
    return "";
}

}  // namespace

Settings::Settings() { pc::ApplyDefaults(*this, SettingsTable()); }

pc::TableLayer<Settings> HostLayer(Settings& settings) { return {settings, SettingsTable(), TakeConsoleFromStdio}; }

}  // namespace host
