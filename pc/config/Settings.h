#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "pc/clock/Clock.h"
#include "pc/devices/uart16550/UartBus.h"
#include "pc/devices/video/Video.h"
#include "pc/dos/Dos.h"
#include "pc/drivers/fossil/Fossil.h"
#include "pc/machine/MachineModel.h"

// The stand-in PC's settings: a pc.ini file (in the current directory, or the
// file PC_INI names) and PC_* environment variables, which win over the file.
namespace pc {

enum class ConsoleKind { Terminal, None };

struct Settings {
    ConsoleKind console = ConsoleKind::Terminal;
    clock::ClockSettings clock;
    dos::DosOptions dos;                                // C: defaults to "/"
    std::array<std::string, uart::kComPorts> lines;     // PC_COM1..8: the line attachment, "none" by default
    std::array<uart::UartKind, uart::kComPorts> uarts;  // PC_UART1..8
    fossil::FossilOptions fossil;
    unsigned emsKb = 0;
    unsigned xmsKb = 0;
    video::VideoAdapter video = video::VideoAdapter::Vga;
    MachineModel model = MachineModel::At;
    std::string traceFile;                          // empty: no trace
    uint8_t traceCategories = 0;                    // trace::Category bits
    std::string recordPattern;                      // PC_RECORD: the call's asciicast file, %n and %t expanded; empty: none
    bool recordKeys = false;                        // PC_RECORD_KEYS: the caller's keys as input events
    std::string monitorPath;                        // PC_MONITOR: the socket viewers attach at; empty: none
    unsigned node = 0;                              // PC_NODE: the node a board runs the door on, for %n

    Settings();
};

// Where the settings come from: the environment (name -> value) and how to read
// a file. Kept apart so tests give both.
// What reading pc.ini found: no file there, its text, or why it cannot be read.
struct IniRead {
    enum class Status { Missing, Read, Unreadable } status = Status::Missing;
    std::string text;   // Read
    std::string fault;  // Unreadable: such as "is a directory"
};

struct SettingsSources {
    std::map<std::string, std::string> environment;
    std::function<IniRead(const std::string& path)> readFile;
    bool standardOutputIsTerminal = false;
};

struct SettingsResult {
    std::optional<Settings> settings;
    std::string error;  // one line naming the setting and the fault
};

SettingsResult LoadSettings(const SettingsSources& sources);

}  // namespace pc
