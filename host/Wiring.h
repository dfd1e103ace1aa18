#pragma once
#include "host/config/Settings.h"

// The one place where the stand-in PC meets this host: the PC's HostSide
// carried out by the host side's event loop, clock, terminal, lines, programs,
// signals and settings. A program's entry calls it before it runs anything on
// the PC.
namespace host {

void AttachToPc();

// The host's own settings the attached host works by at power-on: read with the
// machine's at the program's entry. A test or benchmark that powers the PC on
// itself sets them here.
Settings& AttachedSettings();

}  // namespace host
