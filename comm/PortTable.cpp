#include "comm/PortTable.h"

#include <array>

#include "comm/PortOperations.h"

namespace comm {
namespace {

// Index 0 is unused so that positions are their own index.
std::array<PortRecord*, kPortTablePositions + 1> positions{};

PortRecord* none = nullptr;

}  // namespace

void InstallPortLayer() {
    InstallStubOperations();
    for (PortRecord*& port : positions) DeletePortRecord(port);
}

PortRecord*& PortAt(uint8_t position) {
    if (position < 1 || position > kPortTablePositions) {
        none = nullptr;
        return none;
    }
    return positions[position];
}

uint8_t FreePosition(uint8_t first, uint8_t last) {
    for (int position = first; position <= last && position <= kPortTablePositions; ++position)
        if (position >= 1 && !positions[position]) return uint8_t(position);
    return 0;
}

PortRecord* NewPortRecord() { return new PortRecord; }

void DeletePortRecord(PortRecord*& port) {
    delete port;
    port = nullptr;
}

void CloseForgottenPorts() {
    for (uint8_t position = 1; position <= kPortTablePositions; ++position) {
        PortRecord*& port = positions[position];
        if (!port) continue;
        if (port->closeOperation) {
            port->closeOperation(port);
        }
        // A close that did not empty the position still must not leak the record.
        DeletePortRecord(port);
    }
}

}  // namespace comm
