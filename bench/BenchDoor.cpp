#include "bench/BenchDoor.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "comm/CommLayer.h"
#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/core/DoorPort.h"
#include "door/core/KitState.h"
#include "door/interact/ColourCodes.h"
#include "door/interact/FileDisplay.h"
#include "door/interact/KeyInput.h"
#include "host/Wiring.h"
#include "pc/config/Settings.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"
#include "support/runtime/Program.h"
#include "support/runtime/Termination.h"

namespace bench {
namespace {

constexpr char kFileName[] = "BENCH.ANS";

std::string benchFile;
DoorTask task = DoorTask::EchoKeys;
PortDriver portDriver = PortDriver::Uart;
support::runtime::ExitProcedure previousExit = nullptr;

void PortStepOfTheExit() {
    support::runtime::SetExitProc(previousExit);
    door::CloseDoorPort();
}

void ResetKit() {
    support::console::ResetConsole();
    support::ansi::ResetLocalVideo();
    door::ResetDoorOptions();
    door::ResetExpansionSwitches();
    door::ResetKitState();
    door::ResetCallerRecord();
    door::ResetKeyInput();
    previousExit = support::runtime::ExitProc();
    support::runtime::SetExitProc(PortStepOfTheExit);
}

void WaitFor(char wanted) {
    while (door::GetKey() != uint8_t(wanted)) {
    }
}

void BenchMain() {
    door::DoorInfo& info = door::Caller().DoorInfo;
    info.Set(door::doorinfo::kComPort, 1);
    if (portDriver == PortDriver::Fossil) info.Set(door::doorinfo::kCommType, door::doorinfo::kCommTypeFossil);
    door::Options().Local = false;
    door::Options().Ansi = true;
    door::OpenDoorPort();
    door::DoorWrite(kReadyMark);
    if (task == DoorTask::EchoKeys) {
        for (uint8_t key; (key = door::GetKey()) != uint8_t(kQuitKey);)
            door::DoorWriteVerbatim(std::string(1, char(key)));
        return;
    }
    if (task == DoorTask::TakeKeys) {
        WaitFor(kEndKey);
        door::DoorWrite(kDoneMark);
        WaitFor(kQuitKey);
        return;
    }
    WaitFor(kGoKey);
    door::ShowFile(kFileName, door::MorePrompts::No);
    door::DoorWrite(kDoneMark);
    WaitFor(kQuitKey);
}

}  // namespace

void SetBenchFile(const std::string& cp437) { benchFile = cp437; }

int RunBenchDoor(DoorTask chosen, const std::string& line, PortDriver driver) {
    task = chosen;
    portDriver = driver;
    std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    std::filesystem::path drive = pattern;
    std::ofstream(drive / kFileName, std::ios::binary) << benchFile;
    std::filesystem::current_path(drive);

    host::AttachedSettings().console = host::ConsoleKind::None;
    host::AttachedSettings().lines[0] = line;
    pc::Settings settings;
    settings.clock.kind = pc::clock::Kind::Host;
    settings.dos.drives['C'] = drive.string();
    settings.fossil.on = driver == PortDriver::Fossil;
    int status = support::runtime::RunProgramWithSettings(settings, "C:\\BENCH.EXE", {},
                                                          {comm::StartCommLayer, ResetKit}, BenchMain);
    std::error_code ignored;
    std::filesystem::remove_all(drive, ignored);
    return status;
}

}  // namespace bench
