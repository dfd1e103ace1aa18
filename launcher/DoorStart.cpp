#include "launcher/DoorStart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/HostSettings.h"
#include "pc/config/Settings.h"

namespace launcher {

std::string CheckInheritedSocket(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return "descriptor " + std::to_string(descriptor) + " is not open";
    if (!S_ISSOCK(status.st_mode)) return "descriptor " + std::to_string(descriptor) + " is not a socket";
    return "";
}

bool ComPortMapped(int port) {
    pc::SettingsResult loaded = pc::LoadSettings(host::HostSettingsSources());
    return loaded.settings && port >= 1 && port <= pc::kComPorts && loaded.settings->lines[size_t(port - 1)] != "none";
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
