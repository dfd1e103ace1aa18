#pragma once
#include "pc/machine/FarPtr.h"

// Drives, directories, attributes, deletion and find-first/find-next:
// functions 0Eh, 19h, 1Ah, 2Fh, 3Bh, 41h, 43h (00h, 01h), 47h, 4Eh, 4Fh.
namespace pc::dos {

void InstallDirectories();
void SetDiskTransferAddress(FarPtr address);

}  // namespace pc::dos
