#include "launcher/DoorStart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/HostSettings.h"
#include "host/config/Settings.h"
#include "pc/config/Settings.h"
#include "pc/config/SettingsReader.h"

namespace launcher {

std::string CheckInheritedSocket(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return "descriptor " + std::to_string(descriptor) + " is not open";
    if (!S_ISSOCK(status.st_mode)) return "descriptor " + std::to_string(descriptor) + " is not a socket";
    return "";
}

// Read as the door reads them, both layers together, so that the sysop's pc.ini
// is taken whole; a setting that does not read maps nothing here and stops the
// door itself with its line.
bool ComPortMapped(int port) {
    if (port < 1 || port > pc::uart::kComPorts) return false;
    pc::Settings machineSettings;
    host::Settings hostSettings;
    pc::TableLayer<pc::Settings> machine = pc::MachineLayer(machineSettings);
    pc::TableLayer<host::Settings> own = host::HostLayer(hostSettings);
    pc::SettingsLayer* const layers[] = {&machine, &own};
    if (!pc::ReadSettings(host::HostSettingsSources(), layers).empty()) return false;
    return hostSettings.lines[size_t(port - 1)] != "none";
}

std::string CheckProgram(const std::filesystem::path& program) {
    if (access(program.c_str(), X_OK) != 0) return "cannot run " + program.string() + ": " + std::strerror(errno);
    return "";
}

std::string EnterDoorFolder(const std::filesystem::path& folder) {
    if (chdir(folder.c_str()) != 0) return "cannot go to the door's folder " + folder.string() + ": " + std::strerror(errno);
    return "";
}

std::string ExecDoor(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                     const std::vector<Setting>& settings) {
    for (const Setting& setting : settings) setenv(setting.name.c_str(), setting.value.c_str(), 1);
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    return "cannot run " + program.string() + ": " + std::strerror(errno);
}

}  // namespace launcher
