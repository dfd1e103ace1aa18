/*
 * Checks the table of operations through which all port calls pass. With only the layer installed,
 * each slot is called on a filled record and must report that there is no driver while leaving
 * record and outputs alone; ReportPortError is the exception. A second test installs sets of its
 * own and follows which functions are reached through a shared string. The table outlives a single
 * test, so each begins by installing the layer again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/CommStatus.h"
#include "comm/PortOperations.h"
#include "comm/PortTable.h"

namespace {

using namespace comm;

struct SlotCall {
    const char* name;
    // Calls the slot; returns its boolean or byte result, 0 for none.
    std::function<int(PortRecord& port)> call;
};

// Each entry wraps one slot so that 0 means it did nothing visible. Slots without a result use the
// comma operator to make the call and then return 0, which leaves the status as their evidence.
// Slots with output arguments get starting values that are compared afterwards.
std::vector<SlotCall> EverySlotButReportPortError() {
    return {
        {"OpenPortWithLine",
         [](PortRecord&) {
             PortRecord* opened = nullptr;
             OpenPortWithLine(opened, 0, 9600, Parity::None, 8, 1, 100, 100, kDefaultOptions);
             return opened ? 1 : 0;
         }},
        {"OpenPortAsIs",
         [](PortRecord&) {
             PortRecord* opened = nullptr;
             OpenPortAsIs(opened, 0, 100, 100);
             return opened ? 1 : 0;
         }},
        {"ClosePort",
         [](PortRecord& port) {
             // ClosePort takes a reference to a pointer and may change it, so it gets a local one;
             // a pointer that has become null counts as a change.
             PortRecord* closing = &port;
             ClosePort(closing);
             return closing ? 0 : 1;
         }},
        {"SetLineParams", [](PortRecord& port) { return SetLineParams(port, 2400, Parity::Even, 7, 2), 0; }},
        {"GetLineParams",
         [](PortRecord& port) {
             // 77 and Parity::Space are only markers: if all four are still there afterwards, the
             // slot wrote no output.
             uint32_t baud = 77;
             Parity parity = Parity::Space;
             uint8_t data = 77, stop = 77;
             GetLineParams(port, baud, parity, data, stop, ParamSource::Hardware);
             return baud == 77 && parity == Parity::Space && data == 77 && stop == 77 ? 0 : 1;
         }},
        {"SetModemLines", [](PortRecord& port) { return SetModemLines(port, true, true), 0; }},
        {"GetModemLines",
         [](PortRecord& port) {
             bool dtr = false, rts = false;
             GetModemLines(port, dtr, rts);
             return dtr || rts ? 1 : 0;
         }},
        {"TakeChar",
         [](PortRecord& port) {
             uint8_t character = 'x';
             TakeChar(port, character);
             return character == 'x' ? 0 : 1;
         }},
        {"LookAheadChar",
         [](PortRecord& port) {
             uint8_t character = 'x';
             LookAheadChar(port, character, 1);
             return character == 'x' ? 0 : 1;
         }},
        {"SendChar", [](PortRecord& port) { return SendChar(port, 'a'), 0; }},
        {"KickTransmitter", [](PortRecord& port) { return KickTransmitter(port), 0; }},
        {"CharWaiting", [](PortRecord& port) { return int(CharWaiting(port)); }},
        {"RoomToSend", [](PortRecord& port) { return int(RoomToSend(port)); }},
        {"TransmitBreak", [](PortRecord& port) { return TransmitBreak(port), 0; }},
        {"HookInterrupts", [](PortRecord& port) { return HookInterrupts(port, VectorAction::Change), 0; }},
        {"UnhookInterrupts", [](PortRecord& port) { return UnhookInterrupts(port, VectorAction::Change), 0; }},
        {"SaveUartState",
         [](PortRecord& port) {
             UartState state;
             // Marks one field of the state, so that a slot which fills the structure gives itself
             // away.
             state.lineControl = 0x5A;
             SaveUartState(port, state);
             return state.lineControl == 0x5A ? 0 : 1;
         }},
        {"RestoreUartState", [](PortRecord& port) { return RestoreUartState(port, UartState{}), 0; }},
        {"ReadLineStatus", [](PortRecord& port) { return int(ReadLineStatus(port)); }},
        {"ReadModemStatus", [](PortRecord& port) { return int(ReadModemStatus(port)); }},
        {"SetHardwareFlow",
         [](PortRecord& port) { return SetHardwareFlow(port, FlowSwitch::On, 4000, 500, 0x0A), 0; }},
        {"HardwareFlowState", [](PortRecord& port) { return int(HardwareFlowState(port)); }},
        {"SetSoftwareFlow", [](PortRecord& port) { return SetSoftwareFlow(port, FlowSwitch::On, 40, 20, 3), 0; }},
        {"SoftwareFlowState", [](PortRecord& port) { return int(SoftwareFlowState(port)); }},
        {"SetFlowChars", [](PortRecord& port) { return SetFlowChars(port, 1, 2, ResumeSending::Yes), 0; }},
        {"BufferCounts",
         [](PortRecord& port) {
             uint16_t a = 7, b = 7, c = 7, d = 7;
             BufferCounts(port, a, b, c, d);
             return a == 7 && b == 7 && c == 7 && d == 7 ? 0 : 1;
         }},
        {"FlushBuffers", [](PortRecord& port) { return FlushBuffers(port, Buffers::Both), 0; }},
        {"SetPortResources", [](PortRecord&) { return SetPortResources(2, 0x3E8, 5, 0), 0; }},
    };
}

// A record with something in every field a slot might touch.
PortRecord BusyRecord() {
    // The values differ from zero so that a slot which clears a field is noticed as well as one
    // that sets it.
    PortRecord port;
    port.baseAddress = 0x3F8;
    port.inputSize = port.outputSize = 100;
    port.inputCount = 3;
    port.outputCount = 4;
    port.baud = 19200;
    port.modemControl = 0x0B;
    port.modemStatus = 0xB0;
    port.lineStatus = 0x60;
    port.softwareFlowOptions = 3;
    port.holdLines = 2;
    return port;
}

// Only the fields listed here are watched. When a slot starts to write another field, add it here,
// and to BusyRecord if its default would hide the change.
bool SameRecord(const PortRecord& a, const PortRecord& b) {
    return a.baseAddress == b.baseAddress && a.options == b.options && a.inputCount == b.inputCount &&
           a.outputCount == b.outputCount && a.baud == b.baud && a.modemControl == b.modemControl &&
           a.modemStatus == b.modemStatus && a.lineStatus == b.lineStatus && a.parity == b.parity &&
           a.dataBits == b.dataBits && a.stopBits == b.stopBits && a.xonCharacter == b.xonCharacter &&
           a.softwareFlowOptions == b.softwareFlowOptions && a.holdLines == b.holdLines;
}

TEST(PortOperations, BeforeAnyDriverEverySlotButReportPortErrorSaysNoDriverAndChangesNothing) {
    InstallPortLayer();
    std::vector<SlotCall> slots = EverySlotButReportPortError();
    // Ties the list to the size of the table: a new slot fails here until it has an entry above.
    ASSERT_EQ(slots.size(), size_t(kPortOperationSlots - 1));
    for (const SlotCall& slot : slots) {
        PortRecord port = BusyRecord();
        // The status is shared by all calls, so it is reset each time; otherwise kNoDriver left by
        // the previous slot would let a silent one pass.
        SetCommStatus(kSuccess);
        EXPECT_EQ(slot.call(port), 0) << slot.name;
        EXPECT_EQ(GetCommStatus(), kNoDriver) << slot.name;
        EXPECT_TRUE(SameRecord(port, BusyRecord())) << slot.name;
    }
    PortRecord port;
    // Reporting an error works without a driver: the code passed in becomes the status.
    ReportPortError(port, 12923);
    EXPECT_EQ(GetCommStatus(), 12923);
}

// What the set below was called with; its slots are plain functions.
std::string calls;

TEST(PortOperations, InstallingASetReplacesEverySlotAtOnce) {
    InstallPortLayer();
    // Starting from the stubs fills every slot, so the two replaced below are the only ones that
    // do not answer kNoDriver.
    PortOperations set = StubOperations();
    calls.clear();
    set.sendChar = [](PortRecord&, uint8_t character) { calls += char(character); };
    set.kickTransmitter = [](PortRecord&) { calls += 'K'; };
    InstallPortOperations(set);
    PortRecord port;
    SendChar(port, 'a');
    KickTransmitter(port);
    EXPECT_EQ(calls, "aK");

    // A second set without its own KickTransmitter gets no trace of the first.
    InstallPortOperations(StubOperations());
    SetCommStatus(kSuccess);
    KickTransmitter(port);
    SendChar(port, 'b');
    // Both calls went to stubs, so the string has not grown since the first set.
    EXPECT_EQ(calls, "aK");
    EXPECT_EQ(GetCommStatus(), kNoDriver);

    // A driver that keeps slot 10 copies it from the table before installing.
    InstallPortOperations(set);
    PortOperations second = StubOperations();
    second.kickTransmitter = CurrentPortOperations().kickTransmitter;
    InstallPortOperations(second);
    KickTransmitter(port);
    // The third letter comes from the function copied out of the first set, now reached through
    // the second.
    EXPECT_EQ(calls, "aKK");
    // The test's own functions must not stay in the table for whatever runs next in this process.
    InstallStubOperations();
}

}  // namespace
