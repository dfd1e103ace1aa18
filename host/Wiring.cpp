#include "host/Wiring.h"

#include "host/HostClock.h"
#include "host/HostProcess.h"
#include "host/HostSettings.h"
#include "host/StopSignals.h"
#include "host/SystemDrive.h"
#include "host/events/EventLoop.h"
#include "host/line/Attachments.h"
#include "host/monitor/Monitor.h"
#include "host/terminal/Terminal.h"
#include "pc/HostSide.h"

namespace host {
namespace {

class LinuxHost final : public pc::HostSide {
public:
    pc::SettingsSources Settings() override { return HostSettingsSources(); }
    pc::IdleWaiter& Waiter() override { return EventLoopWaiter(); }
    pc::clock::ClockSource& Clock() override { return HostClock(); }
    std::string SystemDriveDirectory() override { return host::SystemDriveDirectory(); }
    pc::dos::ChildOutcome RunProgram(const pc::dos::HostProgram& program) override {
        return host::RunHostProgram(program);
    }
    std::string OpenConsole() override { return host::OpenTerminal(); }
    void CloseConsole() override { host::CloseTerminal(); }
    bool ConsoleOpen() override { return host::TerminalOpen(); }
    // The monitor listens first: a sysop can attach while a line waits for its caller.
    std::string AttachLines(const pc::Settings& settings) override {
        if (std::string fault = host::StartMonitor(settings.monitorPath); !fault.empty()) return fault;
        return host::line::AttachLines(settings);
    }
    void DetachLines() override {
        host::line::DetachLines();
        host::StopMonitor();
    }
    void InstallStopSignals() override { host::InstallStopSignals(); }
    void RemoveStopSignals() override { host::RemoveStopSignals(); }
} linuxHost;

}  // namespace

void AttachToPc() { pc::AttachHost(&linuxHost); }

}  // namespace host
