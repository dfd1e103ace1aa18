#pragma once
#include <string>
#include <string_view>

// The trace file on the host: the PC formats each line, the host side
// (host/TraceFile.cpp) opens, writes and closes the file. One trace file at a
// time; a line written while none is open goes nowhere.
namespace pc::trace::host {

// Opens the file, truncating it. An empty string, or the host's reason it
// cannot be written.
std::string OpenTraceFile(const std::string& path);
void WriteTraceLine(std::string_view line);
void CloseTraceFile();

}  // namespace pc::trace::host
