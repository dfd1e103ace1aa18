// libFuzzer target: a pc.ini of any content either gives settings or one line
// naming the fault, read into the machine's and the host's layers as the door
// reads it; the same text as a PC_COM1 value either parses or is refused.
#include "fuzz/FuzzMachine.h"
#include "host/config/Settings.h"
#include "host/line/LineSpec.h"
#include "pc/config/Settings.h"
#include "pc/config/SettingsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string input(fuzz::AsText(bytes, size));
    pc::SettingsSources sources;
    sources.readFile = [&](const std::string&) { return pc::IniRead{pc::IniRead::Status::Read, input, ""}; };
    pc::Settings machine;
    host::Settings own;
    pc::TableLayer<pc::Settings> machineLayer = pc::MachineLayer(machine);
    pc::TableLayer<host::Settings> hostLayer = host::HostLayer(own);
    pc::SettingsLayer* const layers[] = {&machineLayer, &hostLayer};
    std::string error = pc::ReadSettings(sources, layers);
    for (char c : error)
        if (uint8_t(c) < 0x20) std::abort();  // one line, with nothing that works a terminal
    host::line::LineSpecResult line = host::line::ParseLineSpec(input);
    if (line.ok == !line.error.empty()) std::abort();
    return 0;
}
