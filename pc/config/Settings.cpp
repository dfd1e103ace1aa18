#include "pc/config/Settings.h"

#include "pc/dos/HostFileSystem.h"

namespace pc {
namespace {

std::string CheckDrives(Settings& settings) {
    for (const auto& [letter, directory] : settings.dos.drives)
        if (!dos::host::StatHostPath(directory).directory)
            return std::string("PC_DRIVE_") + letter + ": no such directory: " + directory;
    return "";
}

}  // namespace

Settings::Settings() {
    ApplyDefaults(*this, SettingsTable());
    dos.drives['C'] = "/";
}

TableLayer<Settings> MachineLayer(Settings& settings) { return {settings, SettingsTable(), CheckDrives}; }

}  // namespace pc
