#pragma once
#include <sys/stat.h>

#include <string>

#include "fixtures/TestMachine.h"
#include "shell/ExecProgram.h"
#include "support/runtime/Program.h"

// A fresh machine with the run-time and the DOS shell at their start, drive
// C: the current directory.
class ShellTest : public testing::Test {
protected:
    ShellTest() {
        support::runtime::ResetRunTime();
        shell::ResetShell();
    }
    void Directory(const std::string& relative, mode_t mode = 0755) const {
        std::filesystem::create_directories(machine_.Drive() / relative);
        chmod((machine_.Drive() / relative).c_str(), mode);
    }
    void Script(const std::string& relative, const std::string& body) const {
        machine_.WriteFile(relative, "#!/bin/sh\n" + body);
        chmod((machine_.Drive() / relative).c_str(), 0755);
    }
    TestMachine machine_;
};
