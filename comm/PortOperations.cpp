#include "comm/PortOperations.h"

#include "comm/CommStatus.h"

namespace comm {
namespace {

PortOperations& Table() {
    static PortOperations* table = new PortOperations(StubOperations());
    return *table;
}

// A slot's stub: kNoDriver, and false or 0 where the slot answers.
template <typename Slot>
struct Stub;
template <typename Result, typename... Parameters>
struct Stub<std::function<Result(Parameters...)>> {
    static Result Call(Parameters...) {
        SetCommStatus(kNoDriver);
        return Result();
    }
};

#define COMM_PORT_OPERATION_STUB(Name, member, Result, parameters, arguments) \
    stubs.member = Stub<decltype(stubs.member)>::Call;

}  // namespace

PortOperations StubOperations() {
    PortOperations stubs;
    COMM_PORT_OPERATIONS(COMM_PORT_OPERATION_STUB)
    stubs.reportPortError = [](PortRecord&, uint16_t code) { SetCommStatus(code); };
    return stubs;
}

void InstallStubOperations() { Table() = StubOperations(); }
void InstallPortOperations(const PortOperations& operations) { Table() = operations; }
const PortOperations& CurrentPortOperations() { return Table(); }

#define COMM_PORT_OPERATION_CALL(Name, member, Result, parameters, arguments) \
    Result Name parameters { return Table().member arguments; }
COMM_PORT_OPERATIONS(COMM_PORT_OPERATION_CALL)

}  // namespace comm
