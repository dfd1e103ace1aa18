#pragma once
#include "host/line/HostStream.h"

// The caller on the PC's own standard input and output (or, for tests, the
// two descriptors given).
namespace host::line {

class StdioStream final : public HostStream {
public:
    StdioStream(int read, int write);

protected:
    // The descriptors stay open, on the null device, so the far end sees the
    // stream end and nothing else takes their numbers.
    void CloseDescriptors() override;
};

}  // namespace host::line
