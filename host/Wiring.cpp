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
#include "pc/trace/Trace.h"

namespace host {
namespace {

class LinuxHost final : public pc::HostSide {
public:
    pc::SettingsSources Sources() override { return HostSettingsSources(); }
    pc::SettingsLayer& OwnSettings(const pc::SettingsSources& sources) override {
        settings_ = Settings{};
        if (!sources.standardOutputIsTerminal) settings_.console = ConsoleKind::None;
        return layer_;
    }
    pc::IdleWaiter& Waiter() override { return EventLoopWaiter(); }
    pc::clock::ClockSource& Clock() override { return HostClock(); }
    std::string SystemDriveDirectory() override { return host::SystemDriveDirectory(); }
    pc::dos::ChildOutcome RunProgram(const pc::dos::HostProgram& program) override {
        return host::RunHostProgram(program);
    }
    std::string OpenTrace() override { return pc::trace::OpenTrace(settings_.traceFile, settings_.traceCategories); }
    std::string OpenConsole() override {
        return settings_.console == ConsoleKind::Terminal ? host::OpenTerminal(settings_.bell) : "";
    }
    void CloseConsole() override { host::CloseTerminal(); }
    bool ConsoleOpen() override { return host::TerminalOpen(); }
    // The monitor listens first: a sysop can attach while a line waits for its caller.
    std::string AttachLines() override {
        if (std::string fault = host::StartMonitor(settings_.monitorPath); !fault.empty()) return fault;
        return host::line::AttachLines(settings_);
    }
    void DetachLines() override {
        host::line::DetachLines();
        host::StopMonitor();
    }
    void InstallStopSignals() override { host::InstallStopSignals(); }
    void RemoveStopSignals() override { host::RemoveStopSignals(); }

    Settings& AttachedSettings() { return settings_; }

private:
    Settings settings_;
    pc::TableLayer<Settings> layer_ = HostLayer(settings_);
};

// Made at first use: the tests' main sets its settings before main runs.
LinuxHost& TheHost() {
    static LinuxHost host;
    return host;
}

}  // namespace

void AttachToPc() { pc::AttachHost(&TheHost()); }

Settings& AttachedSettings() { return TheHost().AttachedSettings(); }

}  // namespace host
