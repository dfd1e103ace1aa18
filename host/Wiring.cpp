#include "host/Wiring.h"

#include "host/HostClock.h"
#include "host/HostProcess.h"
#include "host/HostSettings.h"
#include "host/StopSignals.h"
#include "host/SystemDrive.h"
#include "host/events/EventLoop.h"
#include "host/line/Attachments.h"
#include "host/terminal/Terminal.h"
#include "pc/HostSide.h"

namespace host {
namespace {

class LinuxHost final : public pc::HostSide {
public:
    pc::SettingsSources Settings() override { return HostSettingsSources(); }
    pc::IdleWaiter& Waiter() override { return EventLoopWaiter(); }
    pc::clock::ClockSource& Clock() override { return HostClock(); }
    std::string SystemDriveDirectory() override { return pc::host::SystemDriveDirectory(); }
    pc::dos::ChildOutcome RunProgram(const pc::dos::HostProgram& program) override {
        return pc::host::RunHostProgram(program);
    }
    std::string OpenConsole() override { return pc::host::OpenTerminal(); }
    void CloseConsole() override { pc::host::CloseTerminal(); }
    bool ConsoleOpen() override { return pc::host::TerminalOpen(); }
    std::string AttachLines(const pc::Settings& settings) override { return pc::line::AttachLines(settings); }
    void DetachLines() override { pc::line::DetachLines(); }
    void InstallStopSignals() override { pc::host::InstallStopSignals(); }
    void RemoveStopSignals() override { pc::host::RemoveStopSignals(); }
} linuxHost;

}  // namespace

void AttachToPc() { pc::AttachHost(&linuxHost); }

}  // namespace host
