#include "comm/PortOperations.h"

#include "comm/CommStatus.h"

namespace comm {
namespace {

// A slot's stub: kNoDriver, and false or 0 where the slot answers.
template <typename Slot>
struct Stub;
template <typename Result, typename... Parameters>
struct Stub<Result (*)(Parameters...)> {
    static Result Call(Parameters...) {
        SetCommStatus(kNoDriver);
        return Result();
    }
};

#define COMM_PORT_OPERATION_STUB(Name, member, Result, parameters, arguments) \
    stubs.member = Stub<decltype(stubs.member)>::Call;

constexpr PortOperations Stubs() {
    PortOperations stubs;
    COMM_PORT_OPERATIONS(COMM_PORT_OPERATION_STUB)
    stubs.reportPortError = [](PortRecord&, uint16_t code) { SetCommStatus(code); };
    return stubs;
}

// Holds the stubs from before the first start-up code runs, and is reached
// without a first-use test by every call through it.
constinit PortOperations table = Stubs();

}  // namespace

PortOperations StubOperations() { return Stubs(); }

void InstallStubOperations() { table = Stubs(); }
void InstallPortOperations(const PortOperations& operations) { table = operations; }
const PortOperations& CurrentPortOperations() { return table; }

#define COMM_PORT_OPERATION_CALL(Name, member, Result, parameters, arguments) \
    Result Name parameters { return table.member arguments; }
COMM_PORT_OPERATIONS(COMM_PORT_OPERATION_CALL)

}  // namespace comm
