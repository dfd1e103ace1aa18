#pragma once
#include "pc/config/SettingsReader.h"

// Where the PC's settings come from on this host.
namespace host {

// The process's own environment, pc.ini from disk, and whether standard output
// is a terminal.
pc::SettingsSources HostSettingsSources();

}  // namespace host
