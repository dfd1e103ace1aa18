#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "pc/config/SettingsLayer.h"
#include "pc/devices/uart16550/UartBus.h"

// The host's own settings: what the stand-in PC is attached to here and what
// the host keeps of it. Read with the machine's from pc.ini and the
// environment; the PC never sees them.
namespace host {

enum class ConsoleKind { Terminal, None };

struct Settings {
    ConsoleKind console = ConsoleKind::Terminal;
    std::array<std::string, pc::uart::kComPorts> lines;  // PC_COM1..8: the line attachment, "none" by default
    std::string traceFile;                               // empty: no trace
    uint8_t traceCategories = 0;                         // pc::trace::Category bits
    std::string recordPattern;  // PC_RECORD: the call's asciicast file, %n and %t expanded; empty: none
    bool recordKeys = false;    // PC_RECORD_KEYS: the caller's keys as input events
    std::string monitorPath;    // PC_MONITOR: the socket viewers attach at; empty: none
    unsigned node = 0;          // PC_NODE: the node a board runs the door on, for %n
    bool bell = true;           // PC_BELL: the sysop's terminal rings for the PC's speaker

    Settings();  // every row's default
};

// Every host setting as one row, in the README's order, after the machine's.
// A new one is a member here and a row there.
std::span<const pc::SettingRow<Settings>> SettingsTable();

// The host's rows over these settings, for the reader; its rule across them:
// a caller on standard input and output leaves no terminal for the console.
pc::TableLayer<Settings> HostLayer(Settings& settings);

}  // namespace host
