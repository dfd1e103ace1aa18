#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/dropfile/DropFile.h"

// Where the door finds the caller a drop file describes, as the stand-in PC's
// settings.
namespace launcher {

struct Setting {
    std::string name;
    std::string value;
    bool operator==(const Setting&) const = default;
};

struct DoorLine {
    std::vector<Setting> settings;
    std::optional<int> inheritedSocket;  // the descriptor the door is told to take over
};

struct LineChoices {
    // Whether the sysop has attached a line to COM n (PC_COMn in the
    // environment or the door folder's pc.ini): a serial device, say.
    std::function<bool(int port)> mapped;
    bool consoleChosen = false;  // PC_CONSOLE in the environment
};

// A local call needs no line. A handed-over socket is COM1, headless unless
// the sysop chose the console. Any other remote call is on the COM port the
// file names: the line the sysop attached there, else standard input and
// output. The caller's terminal is asked whether it speaks UTF-8.
DoorLine ChooseLine(const tools::ImportedCall& call, const LineChoices& choices);

}  // namespace launcher
