#include "door/core/DoorShell.h"

#include "comm/PortOperations.h"
#include "door/core/DoorOptions.h"
#include "door/core/KitState.h"
#include "shell/EnvTable.h"
#include "shell/ExecProgram.h"

namespace door {

uint16_t RunCommand(const std::string& command) {
    comm::UartState saved;
    comm::PortRecord* port = Options().Local ? nullptr : Kit().port;
    if (port) {
        comm::SaveUartState(*port, saved);
        comm::UnhookInterrupts(*port, comm::VectorAction::Change);
    }
    uint16_t result = shell::ExecProgram("", command.empty() ? "" : "/C " + command, shell::kSwapAnywhere,
                                         shell::kAlwaysSwap, shell::PassEnvironment::Yes);
    if (port) {
        comm::RestoreUartState(*port, saved);
        comm::HookInterrupts(*port, comm::VectorAction::Change);
    }
    return result;
}

void AddToEnvironment(const std::string& text) { shell::PutEnv(text); }

}  // namespace door
