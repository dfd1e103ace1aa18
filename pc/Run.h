#pragma once
#include <functional>
#include <string>
#include <vector>

// Running a program on the stand-in PC: settings, power-on, loading, the
// program itself, and its termination as the process's exit status.
namespace pc {

struct Settings;  // pc/config/Settings.h

inline constexpr int kBadSettingStatus = 125;

using Program = std::function<void()>;

// Reads the settings from the host (pc.ini, PC_*), then runs the program. A bad
// setting ends here with one line on standard error and status 125.
int Run(int argc, char** argv, const Program& program);
int RunWithSettings(const Settings& settings, const std::string& programPath,
                    const std::vector<std::string>& arguments, const Program& program);

// Power-on without a program (tests build on it): memory, BIOS, DOS, devices.
// An empty string, or one line saying which setting could not be brought up.
std::string PowerOn(const Settings& settings);
// Hands the host's terminal and lines back.
void PowerOff();
// Whether a sysop sits at a terminal drawing this PC's screen: a program that
// wants to hand the screen over to an interactive child needs one. Real PCs
// always have their screen; the stand-in may run headless.
bool SysopTerminalAttached();

}  // namespace pc
