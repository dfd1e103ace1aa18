#include "launcher/DoorLine.h"

namespace launcher {

DoorLine ChooseLine(const tools::ImportedCall& call, const LineChoices& choices) {
    DoorLine line;
    if (call.info.Get(door::doorinfo::kLocalLogin) != 0) return line;
    if (call.line) {
        line.settings.push_back({"PC_COM1", *call.line});
        if (!choices.consoleChosen) line.settings.push_back({"PC_CONSOLE", "none"});
        line.inheritedSocket = call.handle;
        return line;
    }
    int port = call.info.Get(door::doorinfo::kComPort);
    if (!choices.mapped(port)) line.settings.push_back({"PC_COM" + std::to_string(port), "stdio,utf8=auto"});
    return line;
}

}  // namespace launcher
