#pragma once
#include <array>
#include <span>
#include <string>

#include "pc/clock/Clock.h"
#include "pc/config/SettingsLayer.h"
#include "pc/devices/uart16550/UartBus.h"
#include "pc/devices/video/Video.h"
#include "pc/dos/Dos.h"
#include "pc/drivers/fossil/Fossil.h"
#include "pc/machine/MachineModel.h"

// The stand-in PC's own settings: what machine it is and what is in it, each
// device's options as the device declares them. What it is attached to on its
// host (the lines, the console, the monitor, the recording, the trace) is the
// host's to set.
namespace pc {

struct Settings {
    clock::ClockSettings clock;
    dos::DosOptions dos;                                // C: defaults to "/"
    std::array<uart::UartKind, uart::kComPorts> uarts;  // PC_UART1..8
    fossil::FossilOptions fossil;
    unsigned emsKb = 0;
    unsigned xmsKb = 0;
    video::VideoAdapter video = video::VideoAdapter::Vga;
    MachineModel model = MachineModel::At;

    Settings();  // every row's default
};

// Every machine setting as one row, in the README's order. A new setting is a
// member here and a row there.
std::span<const SettingRow<Settings>> SettingsTable();

// The machine's rows over these settings, for the reader; its rule across
// them: each drive is a host directory.
TableLayer<Settings> MachineLayer(Settings& settings);

}  // namespace pc
