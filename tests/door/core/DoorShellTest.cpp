#include "door/core/DoorShell.h"

#include <gtest/gtest.h>

#include "comm/PortOperations.h"
#include "door/core/DoorOptions.h"
#include "door/core/KitState.h"
#include "fixtures/RemoteDoor.h"
#include "pc/dos/HostProgram.h"
#include "support/runtime/Vectors.h"

namespace {

// The port's suspension around a DOS command, as the calls reach the driver.
class DoorShell : public RemoteDoor {
protected:
    DoorShell() {
        support::runtime::SaveStartVectors();
        comm::PortOperations set = comm::CurrentPortOperations();
        set.saveUartState = [this](comm::PortRecord&, comm::UartState& state) {
            calls_.push_back("save");
            state.divisorLow = 0x0C;  // as the door left the UART: 9600 baud
            state.modemControl = 0x0B;
        };
        set.restoreUartState = [this](comm::PortRecord&, const comm::UartState& state) {
            calls_.push_back("restore " + std::to_string(state.divisorLow) + " " + std::to_string(state.modemControl));
        };
        set.unhookInterrupts = [this](comm::PortRecord&, comm::VectorAction action) {
            calls_.push_back(action == comm::VectorAction::Change ? "unhook, vector back" : "unhook");
        };
        set.hookInterrupts = [this](comm::PortRecord&, comm::VectorAction action) {
            calls_.push_back(action == comm::VectorAction::Change ? "hook, vector set" : "hook");
        };
        comm::InstallPortOperations(set);
        pc::dos::SetHostProgramRunner([this](const pc::dos::HostProgram& program) {
            calls_.push_back("child " + program.arguments.back());
            for (const std::string& entry : program.environment)
                if (entry.rfind("PROMPT=", 0) == 0) calls_.push_back(entry);
            return pc::dos::ChildOutcome{pc::dos::ChildEnd::Exited, 3};
        });
    }
    std::vector<std::string> calls_;
};

TEST_F(DoorShell, ThePortIsSuspendedAroundTheCommandAndComesBackAsTheDoorLeftIt) {
    door::AddToEnvironment("prompt=$p$g");
    EXPECT_EQ(door::RunCommand("dir"), 3);
    EXPECT_EQ(calls_, (std::vector<std::string>{"save", "unhook, vector back", "child dir", "PROMPT=$p$g",
                                                "restore 12 11", "hook, vector set"}));
}

TEST_F(DoorShell, InLocalModeThePortIsLeftAlone) {
    door::Options().Local = true;
    door::RunCommand("");
    EXPECT_EQ(calls_, (std::vector<std::string>{"child -i"})) << "the interpreter itself, interactive";
}

}  // namespace
