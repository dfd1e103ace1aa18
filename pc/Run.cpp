#include "pc/Run.h"

#include "pc/HostSide.h"

#include "pc/bios/KeyboardBios.h"
#include "pc/bios/SystemServices.h"
#include "pc/bios/TimerTick.h"
#include "pc/bios/VideoBios.h"
#include "pc/config/Settings.h"
#include "pc/config/ShownText.h"
#include "pc/devices/diagnostic/DiagnosticPort.h"
#include "pc/devices/pic8259/Pic8259.h"
#include "pc/devices/speaker/Speaker.h"
#include "pc/devices/uart16550/UartBus.h"
#include "pc/dos/ConsoleDevice.h"
#include "pc/dos/Dos.h"
#include "pc/dos/HostFileSystem.h"
#include "pc/dos/HostProgram.h"
#include "pc/drivers/ems/Ems.h"
#include "pc/drivers/xms/Xms.h"
#include "pc/dos/Files.h"
#include "pc/dos/Loader.h"
#include "pc/drivers/fossil/Fossil.h"
#include "pc/machine/Machine.h"
#include "pc/trace/Trace.h"

namespace pc {
namespace {

// Every fault line reaches the sysop's terminal here, so a value it quotes (a
// line, a path, a file name) shows its control bytes escaped and stays one
// line. A settings fault comes already shown; shown text passes unchanged, as
// its escapes are printable and it is no longer than the cut. The line goes to
// the host process's standard error whichever host is attached, a detached one
// too: it is the host's stream, not the PC's console.
int Fault(const std::string& line) {
    std::string shown = "pc: " + ShownText(line, kLongestFault) + "\n";
    dos::host::WriteStandardError({reinterpret_cast<const uint8_t*>(shown.data()), shown.size()});
    return kBadSettingStatus;
}

// A PC on no host: no settings from outside and none of its own, no sleeping,
// no trace, no console and no lines. Fuzzers and the like run on it.
class DetachedHost final : public HostSide {
public:
    SettingsSources Sources() override { return {}; }
    SettingsLayer& OwnSettings(const SettingsSources&) override { return noSettings_; }
    IdleWaiter& Waiter() override { return waiter_; }
    clock::ClockSource& Clock() override { return clock::StandardClockSource(); }
    std::string SystemDriveDirectory() override { return ""; }
    dos::ChildOutcome RunProgram(const dos::HostProgram&) override { return {}; }
    std::string OpenTrace() override { return ""; }
    std::string OpenConsole() override { return ""; }
    void CloseConsole() override {}
    bool ConsoleOpen() override { return false; }
    std::string AttachLines() override { return ""; }
    void DetachLines() override {}
    void InstallStopSignals() override {}
    void RemoveStopSignals() override {}

private:
    struct Nothing {};
    Nothing nothing_;
    TableLayer<Nothing> noSettings_{nothing_, {}, [](Nothing&) { return std::string(); }};
    class NoWaiter final : public IdleWaiter {
    public:
        void TakeHostEvents() override {}
        void SleepUntilEvent(uint64_t) override {}
    } waiter_;
} detachedHost;

HostSide* attachedHost = &detachedHost;

}  // namespace

void AttachHost(HostSide* host) { attachedHost = host ? host : &detachedHost; }
HostSide& Host() { return *attachedHost; }

std::string PowerOn(const Settings& requested) {
    Settings settings = requested;
    if (!settings.dos.drives.count(dos::kSystemDrive))
        if (std::string system = Host().SystemDriveDirectory(); !system.empty())
            settings.dos.drives[dos::kSystemDrive] = system;
    ResetMachine();
    if (std::string fault = Host().OpenTrace(); !fault.empty()) return fault;
    AttachIdleWaiter(&Host().Waiter());
    clock::AttachClockSource(&Host().Clock());
    clock::Start(settings.clock);
    bios::InstallTimerTick();
    bios::InstallSystemServices(settings.model);
    pic::InstallInterruptControllers();
    pic::ProgramAsBios();
    speaker::InstallSpeaker();
    diagnostic::InstallDiagnosticPort();
    bios::InstallVideoBios(settings.video);
    bios::InstallKeyboardBios();
    uart::InstallUarts(settings.uarts, settings.model);
    fossil::InstallFossil(settings.fossil, settings.model);
    dos::InstallDos(settings.dos);
    dos::SetHostProgramRunner([](const dos::HostProgram& program) { return Host().RunProgram(program); });
    ems::InstallEms(settings.emsKb);
    xms::InstallXms(settings.xmsKb);
    if (std::string fault = Host().OpenConsole(); !fault.empty()) return fault;
    if (Host().ConsoleOpen())
        dos::UseBiosConsole();  // the terminal now shows the PC's screen: CON must not write past it
    else
        dos::SendStandardErrorToHost();
    // Last: a listening line waits here for its caller, with the sysop's screen up.
    return Host().AttachLines();
}

bool SysopTerminalAttached() { return Host().ConsoleOpen(); }

void PowerOff() {
    Host().DetachLines();
    Host().CloseConsole();
    dos::ReleaseFiles();
    trace::CloseTrace();
}

int RunWithSettings(const Settings& settings, const std::string& programPath,
                    const std::vector<std::string>& arguments, const Program& program) {
    Host().InstallStopSignals();
    if (std::string fault = PowerOn(settings); !fault.empty()) {
        PowerOff();
        Host().RemoveStopSignals();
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
    Host().RemoveStopSignals();
    return status;
}

int Run(int argc, char** argv, const Program& program) {
    // The machine's settings and the host's are one table to the sysop: read
    // together, so that a key neither owns is refused in pc.ini.
    Settings settings;
    TableLayer<Settings> machine = MachineLayer(settings);
    SettingsSources sources = Host().Sources();
    SettingsLayer* const layers[] = {&machine, &Host().OwnSettings(sources)};
    if (std::string fault = ReadSettings(sources, layers); !fault.empty()) return Fault(fault);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunWithSettings(settings, argc > 0 ? argv[0] : "", arguments, program);
}

}  // namespace pc
