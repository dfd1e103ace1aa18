#pragma once

// The one place where the stand-in PC meets this host: the PC's HostSide
// carried out by the host side's event loop, clock, terminal, lines, programs,
// signals and settings. A program's entry calls it before it runs anything on
// the PC.
namespace host {

void AttachToPc();

}  // namespace host
