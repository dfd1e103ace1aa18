#pragma once

// Function 29h: parse a file name at DS:SI into the FCB at ES:DI.
namespace pc::dos {

void InstallParseFileName();

}  // namespace pc::dos
