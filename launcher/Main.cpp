// varnoll-door: the one command a board's door entry holds. It reads the
// board's drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF), writes the node
// files the door reads, attaches the caller's line and becomes the door.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/DoorLine.h"
#include "launcher/DoorStart.h"
#include "launcher/LauncherOptions.h"
#include "tools/dropfile/DropImport.h"

namespace {

constexpr int kFaultStatus = 1;
// The node's home appears to the door as this drive, whatever its host path.
constexpr const char* kHomeDrive = "N";

int Fault(const std::string& what) {
    std::fprintf(stderr, "varnoll-door: %s\n", what.c_str());
    return kFaultStatus;
}

}  // namespace

int main(int argc, char** argv) {
    launcher::LauncherOptionsResult parsed = launcher::ParseLauncherOptions({argv + 1, argv + argc});
    if (parsed.help) {
        std::fputs(launcher::LauncherUsage(), stdout);
        return 0;
    }
    if (!parsed.options) return Fault(parsed.error);
    const launcher::LauncherOptions& options = *parsed.options;
    tools::ImportResult imported = tools::ReadDropFileAt(options.dropFile, options.choices);
    if (!imported.call) return Fault(imported.error);
    const tools::ImportedCall& call = *imported.call;
    if (std::string fault = launcher::EnterDoorFolder(options.doorFolder); !fault.empty()) return Fault(fault);
    if (std::string fault = launcher::CheckProgram(options.program); !fault.empty()) return Fault(fault);

    launcher::DoorLine line = launcher::ChooseLine(call, {launcher::ComPortMapped, std::getenv("PC_CONSOLE") != nullptr});
    if (line.inheritedSocket)
        if (std::string fault = launcher::CheckInheritedSocket(*line.inheritedSocket); !fault.empty())
            return Fault(std::string(tools::DropFileName(call.kind)) + " line 2: " + fault);
    int node = call.node;
    int digit = door::NodeFileDigit(node);
    if (std::string fault = tools::WriteImportedCall(call, options.home, digit); !fault.empty()) return Fault(fault);

    std::vector<launcher::Setting> settings = line.settings;
    settings.push_back({std::string("PC_DRIVE_") + kHomeDrive, options.home.string()});
    settings.push_back({"PCEXPRESS", std::string(kHomeDrive) + ":\\"});
    settings.push_back({"PC_NODE", std::to_string(node)});
    return Fault(launcher::ExecDoor(options.program, {"-N" + std::to_string(digit)}, settings));
}
