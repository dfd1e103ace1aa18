#pragma once
#include <string>

// The host directory behind the stand-in PC's system drive: one per user in
// the temporary directory, holding the COMMAND.COM stand-in's file.
namespace host {

// Makes the directory and its COMMAND.COM when missing; empty when it cannot.
std::string SystemDriveDirectory();

}  // namespace host
