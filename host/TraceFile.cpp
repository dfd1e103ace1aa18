#include "pc/trace/HostTraceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pc::trace::host {
namespace {

// Buffered: a port trace writes a line for every register access.
std::FILE* file = nullptr;

}  // namespace

std::string OpenTraceFile(const std::string& path) {
    CloseTraceFile();
    file = std::fopen(path.c_str(), "w");
    return file ? "" : std::strerror(errno);
}

void WriteTraceLine(std::string_view line) {
    if (file) std::fwrite(line.data(), 1, line.size(), file);
}

void CloseTraceFile() {
    if (file) std::fclose(file);
    file = nullptr;
}

}  // namespace pc::trace::host
