#include "pc/Run.h"

#include <cstdio>

#include "pc/bios/KeyboardBios.h"
#include "pc/bios/SystemServices.h"
#include "pc/bios/TimerTick.h"
#include "pc/bios/VideoBios.h"
#include "pc/devices/pic8259/Pic8259.h"
#include "pc/devices/speaker/Speaker.h"
#include "pc/devices/uart16550/UartBus.h"
#include "pc/dos/ConsoleDevice.h"
#include "pc/dos/Dos.h"
#include "pc/dos/HostProgram.h"
#include "pc/drivers/ems/Ems.h"
#include "pc/drivers/xms/Xms.h"
#include "pc/dos/Files.h"
#include "pc/dos/Loader.h"
#include "pc/drivers/fossil/Fossil.h"
#include "host/StopSignals.h"
#include "host/events/EventLoop.h"
#include "host/HostProcess.h"
#include "host/SystemDrive.h"
#include "host/line/Attachments.h"
#include "host/terminal/Terminal.h"
#include "pc/machine/Machine.h"

namespace pc {
namespace {

int Fault(const std::string& line) {
    std::fprintf(stderr, "pc: %s\n", line.c_str());
    return kBadSettingStatus;
}

}  // namespace

std::string PowerOn(const Settings& requested) {
    Settings settings = requested;
    if (!settings.drives.count(dos::kSystemDrive))
        if (std::string system = host::SystemDriveDirectory(); !system.empty()) settings.drives[dos::kSystemDrive] = system;
    ResetMachine();
    AttachIdleWaiter(&::host::EventLoopWaiter());
    clock::Start(settings.clock);
    bios::InstallTimerTick();
    bios::InstallSystemServices(settings.model == ModelKind::Ps2 ? bios::MachineModel::Ps2MicroChannel
                                                                 : bios::MachineModel::At);
    pic::InstallInterruptControllers();
    pic::ProgramAsBios();
    speaker::InstallSpeaker();
    bios::InstallVideoBios(settings.video);
    bios::InstallKeyboardBios();
    uart::InstallUarts(settings);
    fossil::InstallFossil(settings);
    dos::InstallDos(settings);
    dos::SetHostProgramRunner(host::RunHostProgram);
    ems::InstallEms(settings.emsKb);
    xms::InstallXms(settings.xmsKb);
    if (settings.console == ConsoleKind::Terminal) {
        if (std::string fault = host::OpenTerminal(); !fault.empty()) return fault;
        // The terminal now shows the PC's screen: CON must not write past it.
        dos::UseBiosConsole();
    } else {
        dos::SendStandardErrorToHost();
    }
    // Last: a listening line waits here for its caller, with the sysop's screen up.
    return line::AttachLines(settings);
}

bool SysopTerminalAttached() { return host::TerminalOpen(); }

void PowerOff() {
    line::DetachLines();
    host::CloseTerminal();
    dos::ReleaseFiles();
}

int RunWithSettings(const Settings& settings, const std::string& programPath,
                    const std::vector<std::string>& arguments, const Program& program) {
    host::InstallStopSignals();
    if (std::string fault = PowerOn(settings); !fault.empty()) {
        PowerOff();
        host::RemoveStopSignals();
        return Fault(fault);
    }
    dos::LoadProgram(programPath, arguments);
    int status = 0;
    try {
        program();
    } catch (const dos::ProgramTerminated& termination) {
        status = termination.code;
    }
    PowerOff();
    host::RemoveStopSignals();
    return status;
}

int Run(int argc, char** argv, const Program& program) {
    SettingsResult loaded = LoadSettings(HostSettingsSources());
    if (!loaded.settings) return Fault(loaded.error);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunWithSettings(*loaded.settings, argc > 0 ? argv[0] : "", arguments, program);
}

}  // namespace pc
