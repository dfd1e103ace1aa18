#pragma once
#include <string>

#include "pc/clock/ClockSource.h"
#include "pc/config/SettingsReader.h"
#include "pc/dos/HostProgram.h"
#include "pc/machine/IdleWaiter.h"

// What the stand-in PC needs of the host it runs on, at power-on and power-off:
// the event loop it idles in, the clock source, the sysop's console, the lines
// behind the COM ports, the trace file, the host's programs, its signals and
// where the settings come from. The host side (host/) implements it; the
// program's entry attaches it before running anything on the PC. What DOS
// needs of the host's files is declared with DOS (pc/dos/HostFileSystem.h).
//
// The host keeps settings of its own (what the PC is attached to and how) as
// a layer of rows the PC reads together with its own, and works by them at
// power-on; the PC never looks inside them.
namespace pc {

class HostSide {
public:
    virtual ~HostSide() = default;

    virtual SettingsSources Sources() = 0;
    // The host's own settings at their defaults for these sources, to be read
    // with the machine's.
    virtual SettingsLayer& OwnSettings(const SettingsSources& sources) = 0;
    virtual IdleWaiter& Waiter() = 0;
    virtual clock::ClockSource& Clock() = 0;
    // The directory behind the system drive where host programs are found
    // when the settings name none; empty: no such drive.
    virtual std::string SystemDriveDirectory() = 0;
    virtual dos::ChildOutcome RunProgram(const dos::HostProgram& program) = 0;

    // The trace file, when the host's settings name one; opened before the
    // machine is put together so that it sees everything. An empty string, or
    // one line naming the setting.
    virtual std::string OpenTrace() = 0;

    // The sysop's terminal as the PC's screen, keyboard and speaker, when the
    // host's settings want one. An empty string, or one line saying why it
    // cannot be used.
    virtual std::string OpenConsole() = 0;
    virtual void CloseConsole() = 0;
    virtual bool ConsoleOpen() = 0;

    // Opens and attaches the line behind every COM port, then waits for the
    // callers of listening lines. An empty string, or one line naming the setting.
    virtual std::string AttachLines() = 0;
    virtual void DetachLines() = 0;

    // A signal that stops the program (hang-up, Ctrl-C) ends it as DOS would.
    virtual void InstallStopSignals() = 0;
    virtual void RemoveStopSignals() = 0;
};

// The host every power-on uses from now on.
void AttachHost(HostSide* host);
HostSide& Host();

}  // namespace pc
