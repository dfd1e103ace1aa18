#include "door/core/DoorShell.h"

#include "comm/Port.h"
#include "comm/PortOperations.h"
#include "comm/Timers.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/core/KitState.h"
#include "shell/EnvTable.h"
#include "shell/ExecProgram.h"

namespace door {
namespace {

constexpr int32_t kShellDrainTicks = 3 * 18;  // about three seconds

// What the caller was told last must leave before the port stops sending: the
// send buffer, the UART's own FIFO, and one more pass of the machine so the
// line takes the last bytes.
void LetOutputLeave(comm::PortRecord& port) {
    comm::DrainOutput(port, kShellDrainTicks);
    comm::TickTimer timer;
    comm::StartTimer(timer, kShellDrainTicks);
    while (!comm::TransmitterEmpty(port) && !comm::TimerExpired(timer)) {
    }
    YieldTimeSlice();
}

}  // namespace

uint16_t RunCommand(const std::string& command) {
    comm::UartState saved;
    comm::PortRecord* port = Options().Local ? nullptr : Kit().port;
    if (port) {
        LetOutputLeave(*port);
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
