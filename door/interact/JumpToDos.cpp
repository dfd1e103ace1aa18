#include "door/interact/JumpToDos.h"

#include "door/core/DoorOutput.h"
#include "door/core/DoorShell.h"
#include "support/console/Console.h"

namespace door {

void JumpToDos() {
    // A headless node has no one to hand the screen to: the shell would have no
    // terminal, so the door says so locally and goes on with the caller.
    if (!support::console::SysopTerminalPresent()) {
        support::console::Write("\r\nNo DOS shell: this node has no sysop terminal.\r\n");
        return;
    }
    DoorWrite("SysOp has left the building...");
    AddToEnvironment(kShellPrompt);
    RunCommand("");
    PurgeBoth();
    DoorWrite("Thnx for waiting.");
}

}  // namespace door
