#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What DOS's load-and-execute needs of the host: running one host program as
// the child, with its arguments, environment and three standard streams, and
// waiting for it. The host side implements the runner; DOS only describes the
// child.
namespace pc::dos {

enum class StreamKind {
    Console,     // the sysop's terminal (or the host's own standard stream when headless)
    Descriptor,  // a host file DOS has open
    Null,        // NUL, AUX, PRN
};

struct ChildStream {
    StreamKind kind = StreamKind::Console;
    int descriptor = -1;  // with Descriptor
};

struct HostProgram {
    std::string path;                    // the host file to run
    std::vector<std::string> arguments;  // after the program's own name
    std::vector<std::string> environment;  // NAME=value
    std::array<ChildStream, 3> streams;  // standard input, output, error
};

enum class ChildEnd {
    Exited,       // with its exit code
    Interrupted,  // by Ctrl-C (SIGINT)
    Killed,       // by any other signal
    NotStarted,   // the host could not start it
};

struct ChildOutcome {
    ChildEnd end = ChildEnd::NotStarted;
    uint8_t code = 0;
};

using HostProgramRunner = std::function<ChildOutcome(const HostProgram&)>;
// Without a runner every exec fails with "file not found".
void SetHostProgramRunner(HostProgramRunner runner);

}  // namespace pc::dos
