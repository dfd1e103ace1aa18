#include "door/core/DoorShell.h"

#include <gtest/gtest.h>

#include "comm/PortOperations.h"
#include "door/core/DoorOptions.h"
#include "door/core/KitState.h"
#include "fixtures/RemoteDoor.h"
#include "pc/dos/HostProgram.h"
#include "support/runtime/Vectors.h"

namespace {

// What the driver and the child were asked, in order: the table's slots are
// plain functions, so this cannot be the fixture's.
std::vector<std::string> calls;

// The port's suspension around a DOS command, as the calls reach the driver.
class DoorShell : public RemoteDoor {
protected:
    DoorShell() {
        calls.clear();
        support::runtime::SaveStartVectors();
        // The set starts as a copy of the current one and only four slots are replaced, so the
        // other operations work as before.
        comm::PortOperations set = comm::CurrentPortOperations();
        set.saveUartState = [](comm::PortRecord&, comm::UartState& state) {
            calls.push_back("save");
            // The divisor 12 means 115200 / 12 = 9600 baud. These two values must come back in the
            // restore call, which records them in decimal as "restore 12 11".
            state.divisorLow = 0x0C;  // as the door left the UART: 9600 baud
            state.modemControl = 0x0B;
        };
        set.restoreUartState = [](comm::PortRecord&, const comm::UartState& state) {
            calls.push_back("restore " + std::to_string(state.divisorLow) + " " + std::to_string(state.modemControl));
        };
        set.unhookInterrupts = [](comm::PortRecord&, comm::VectorAction action) {
            calls.push_back(action == comm::VectorAction::Change ? "unhook, vector back" : "unhook");
        };
        set.hookInterrupts = [](comm::PortRecord&, comm::VectorAction action) {
            calls.push_back(action == comm::VectorAction::Change ? "hook, vector set" : "hook");
        };
        comm::InstallPortOperations(set);
        pc::dos::SetHostProgramRunner([](const pc::dos::HostProgram& program) {
            calls.push_back("child " + program.arguments.back());
            // Only the prompt is recorded. It was added under a lower-case name and must reach the
            // child in upper case with its value unchanged.
            for (const std::string& entry : program.environment)
                if (entry.rfind("PROMPT=", 0) == 0) calls.push_back(entry);
            return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 3};
        });
    }
};

TEST_F(DoorShell, ThePortIsSuspendedAroundTheCommandAndComesBackAsTheDoorLeftIt) {
    door::AddToEnvironment("prompt=$p$g");
    EXPECT_EQ(door::RunCommand("dir"), 3);
    // The registers are restored before the interrupts are hooked, so no handler runs on a UART
    // the child left in another state.
    EXPECT_EQ(calls, (std::vector<std::string>{"save", "unhook, vector back", "child dir", "PROMPT=$p$g",
                                                "restore 12 11", "hook, vector set"}));
}

TEST_F(DoorShell, InLocalModeThePortIsLeftAlone) {
    door::Options().Local = true;
    door::RunCommand("");
    EXPECT_EQ(calls, (std::vector<std::string>{"child -i"})) << "the interpreter itself, interactive";
}

}  // namespace
