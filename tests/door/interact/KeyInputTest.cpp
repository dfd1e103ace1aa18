/*
 * Checks how keys from the local keyboard and bytes from the remote caller become the kit's key
 * codes. Local keys enter through machine.PressKey and remote ones through driver.received, and
 * GetKey joins both into one stream, local first. LastKeyKind and LastKeyRemote describe the key
 * returned last, so they are read right after it. Escape sequences, late bytes, local mode, read
 * errors and the inactivity timer each have a test. The lost-carrier case runs in a child program
 * because it ends the process.
 */
#include "door/interact/KeyInput.h"

#include <gtest/gtest.h>

#include "comm/PortOperations.h"
#include "door/core/DoorOptions.h"
#include "door/core/KitState.h"
#include "door/interact/ColourCodes.h"
#include "door/interact/KeyCodes.h"
#include "door/interact/Watchdog.h"
#include "fixtures/ChildProgram.h"
#include "fixtures/FakePortDriver.h"
#include "fixtures/RemoteDoor.h"
#include "fixtures/KeyScript.h"
#include "fixtures/TestMachine.h"
#include "comm/Timers.h"
#include "pc/clock/Clock.h"
#include "pc/machine/Machine.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"

namespace {

using Key = pc::keyboard::Key;
using Delivery = KeyScript::Delivery;

// A remote door on a fake port.
class KeyInput : public RemoteDoor {
protected:
    // GetKey waits until a key comes, so count has to match what the input really yields; asking
    // for more would keep the test waiting.
    std::vector<int> GetKeys(size_t count) {
        std::vector<int> keys;
        while (keys.size() < count) keys.push_back(door::GetKey());
        return keys;
    }
};

TEST_F(KeyInput, LocalScanCodesMapToKitCodes) {
    struct Case {
        uint8_t ascii, scan;
        int code;
    };
    // A nonzero character is returned as it is, whatever the scan code. Otherwise mapped keys get
    // 128 added, so 0x47, which is 71, becomes 199, while 0x80 to 0x8C get 6 added. Scan codes
    // without a mapping, such as 0x1A or 0x45, come back unchanged. Codes are not unique: 0x10 and
    // 0x8A both give 144.
    const Case cases[] = {
        {'a', 0x1E, 'a'},   {27, 0x01, 27},     {0xE1, 0x00, 0xE1},  // a character, Esc, Alt-keypad 225
        {0, 0x0F, 0x8F},    {0, 0x10, 144},     {0, 0x19, 0x99},     {0, 0x1A, 0x1A},  {0, 0x1E, 0x9E},
        {0, 0x26, 166},     {0, 0x27, 0x27},    {0, 0x2C, 0xAC},     {0, 0x2E, 174},   {0, 0x32, 0xB2},
        {0, 0x33, 0x33},    {0, 0x3B, 187},     {0, 0x44, 196},      {0, 0x45, 0x45},  {0, 0x47, 199},
        {0, 0x48, 200},     {0, 0x49, 201},     {0, 0x4A, 0x4A},     {0, 0x4B, 203},   {0, 0x4C, 0x4C},
        {0, 0x4D, 205},     {0, 0x4E, 0x4E},    {0, 0x4F, 207},      {0, 0x50, 208},   {0, 0x53, 211},
        {0, 0x7F, 0xFF},    {0, 0x80, 0x86},    {0, 0x8A, 0x90},     {0, 0x8C, 0x92},  {0, 0x8D, 0x8D},
        {0, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        machine.PressKey({c.ascii, c.scan, 0});
        EXPECT_EQ(door::ReadLocalKey(), c.code) << "ascii " << int(c.ascii) << " scan " << int(c.scan);
    }
}

TEST_F(KeyInput, CallersCursorSequencesBecomeKitCodesWholeAndByteByByte) {
    using door::KeyKind;
    constexpr KeyKind kChar = KeyKind::Character, kExt = KeyKind::Extended;
    struct Case {
        std::string bytes;
        std::vector<int> keys;
        KeyKind lastKind;
    };
    // The number before a tilde or the final letter names the key, and further parameters are
    // ignored, so ESC [1;2C is still Right. When a byte breaks a sequence off, what was read
    // before it is dropped and the byte itself is returned: ESC [1 CR x gives CR and x. An ESC
    // that breaks one off does not start another, so the [ and D after it are plain characters.
    // The NUL row needs an explicit length, since the literal would otherwise end at once.
    const Case cases[] = {
        {"\x1b[A", {door::keys::kUp}, kExt},      {"\x1b[B", {door::keys::kDown}, kExt},
        {"\x1b[C", {door::keys::kRight}, kExt},   {"\x1b[D", {door::keys::kLeft}, kExt},
        {"\x1b[H", {door::keys::kHome}, kExt},    {"\x1b[K", {door::keys::kEnd}, kExt},
        {"\x1b[F", {door::keys::kEnd}, kExt},     {"\x1b[a", {door::keys::kUp}, kExt},
        {"\x1b[k", {door::keys::kEnd}, kExt},     {"\x1bOA", {door::keys::kUp}, kExt},
        {"\x1bOH", {door::keys::kHome}, kExt},    {"\x1bOF", {door::keys::kEnd}, kExt},
        {"\x1b[1~", {door::keys::kHome}, kExt},   {"\x1b[7~", {door::keys::kHome}, kExt},
        {"\x1b[4~", {door::keys::kEnd}, kExt},    {"\x1b[8~", {door::keys::kEnd}, kExt},
        {"\x1b[2~", {door::keys::kIns}, kExt},    {"\x1b[3~", {door::keys::kDel}, kExt},
        {"\x1b[5~", {door::keys::kPgUp}, kExt},   {"\x1b[6~", {door::keys::kPgDn}, kExt},
        {"\x1b[1;2C", {door::keys::kRight}, kExt}, {"\x1b[3;5~", {door::keys::kDel}, kExt},
        // sequences that name no key of the kit's are dropped whole
        {"\x1b[Zx", {'x'}, kChar},                {"\x1b[99~x", {'x'}, kChar},
        {"\x1b[15~x", {'x'}, kChar},              {"\x1b[[Ax", {'x'}, kChar},
        {"\x1bOPx", {'x'}, kChar},                {"\x1b[?1;2cx", {'x'}, kChar},
        {"\x1b[12;3Rx", {'x'}, kChar},  // a terminal's cursor report, come after the line stopped waiting for it
        // a byte that cannot be part of a sequence breaks it off
        {"\x1b[1\rx", {'\r', 'x'}, kChar},
        {"\x1bx", {'x'}, kChar},                  {"\x1b\x1b[D", {27, '[', 'D'}, kChar},
        {"a\x1b[Cb", {'a', door::keys::kRight, 'b'}, kChar},
        {"\x7f", {door::keys::kBackspace}, kChar},  // DEL, as most terminals send Backspace
        {std::string("\0x", 2), {'x'}, kChar},  // a NUL is no key
    };
    for (Delivery delivery : {Delivery::Whole, Delivery::ByteByByte}) {
        for (const Case& c : cases) {
            KeyScript script(driver, {c.bytes}, delivery);
            // Skipping the first byte keeps the ESC out of the failure message. It needs at least
            // one byte in each row, as substr throws beyond the end.
            EXPECT_EQ(GetKeys(c.keys.size()), c.keys) << "bytes " << c.bytes.substr(1) << " byte by byte "
                                                      << (delivery == Delivery::ByteByByte);
            EXPECT_EQ(door::LastKeyKind(), c.lastKind) << "bytes " << c.bytes.substr(1);
            EXPECT_TRUE(script.Done());
            EXPECT_TRUE(door::LastKeyRemote());
        }
    }
}

TEST_F(KeyInput, LocalExtendedKeysAreNoCharacters) {
    machine.PressKey({0, 0x49, 0});
    EXPECT_EQ(door::GetKey(), door::keys::kPgUp);
    EXPECT_EQ(door::LastKeyKind(), door::KeyKind::Extended);
    // Scan code 0x49 plus 128 is 201, or 0xC9, the same number as this character. LastKeyKind
    // alone tells them apart, so code that accepts typed text has to ask it.
    machine.PressKey({0xC9, 0x00, pc::keyboard::kAlt});  // the same code typed on the keypad
    EXPECT_EQ(door::GetKey(), door::keys::kPgUp);
    EXPECT_EQ(door::LastKeyKind(), door::KeyKind::Character);
}

TEST_F(KeyInput, AnEscWithNothingFollowingIsAnEsc) {
    driver.received = "\x1b";
    EXPECT_EQ(door::GetKey(), door::keys::kEsc);
}

TEST_F(KeyInput, ASequenceArrivingAfterTheLookAheadComesAsSeparateKeys) {
    // The wait below is long, and at these limits the inactivity watchdog does not cut in.
    door::Watchdog().InactivitySeconds = door::Watchdog().InactivityWarnSeconds = UINT16_MAX;
    driver.received = "\x1b";
    int checkPoints = 0;
    // The hook runs at the machine's check points while GetKey waits. Only the 200,000th delivers
    // the rest of the sequence, long after the look-ahead for it has ended.
    pc::AddCheckPointHook([&] {
        if (++checkPoints == 200'000) driver.received = "[A";
    });
    EXPECT_EQ(GetKeys(3), (std::vector<int>{door::keys::kEsc, '[', 'A'}));
    EXPECT_GE(checkPoints, 200'000) << "the late bytes were read, not another key";
}

TEST_F(KeyInput, ALocalEscIsReturnedAtOnceWithoutLookAhead) {
    machine.PressKey({27, 0x01, 0});
    // These bytes would complete a cursor sequence if the local Esc were joined with the caller's
    // input. They must come out afterwards as two keys of their own.
    driver.received = "[A";
    EXPECT_EQ(door::GetKey(), door::keys::kEsc);
    EXPECT_FALSE(door::LastKeyRemote());
    EXPECT_EQ(GetKeys(2), (std::vector<int>{'[', 'A'}));
}

TEST_F(KeyInput, ALocalKeyComesFirstAndTheTypeAheadIsThrownAway) {
    machine.PressKey({'a', 0x1E, 0});
    machine.PressKey({'b', 0x30, 0});
    driver.received = "r";
    EXPECT_EQ(door::GetKey(), 'a');
    EXPECT_FALSE(door::LastKeyRemote());
    // Reading a local key also empties the keyboard buffer behind it, while the caller's waiting
    // byte stays for the next call.
    EXPECT_FALSE(pc::keyboard::PeekKey()) << "b was typed ahead";
    EXPECT_EQ(door::GetKey(), 'r');
    EXPECT_TRUE(door::LastKeyRemote());
}

TEST_F(KeyInput, LocalModeNeverLooksAtThePort) {
    driver.received = "r";
    EXPECT_TRUE(door::KeyWaiting());
    door::Options().Local = true;
    // The byte is still waiting at the port, but in local mode it no longer counts as a key.
    EXPECT_FALSE(door::KeyWaiting());
    machine.PressKey({'l', 0x26, 0});
    EXPECT_TRUE(door::KeyWaiting());
    EXPECT_EQ(door::GetKey(), 'l');
    EXPECT_EQ(driver.received, "r");
}

TEST_F(KeyInput, AReadErrorEmptiesTheReceiveBuffer) {
    driver.received = "x";
    EXPECT_EQ(door::ReadRemoteKey(), 'x');
    EXPECT_EQ(driver.inputFlushes, 0);
    // The buffer is empty now, so this read fails. The error causes one flush of the input, and
    // the returned value is still passed on and not replaced by zero.
    EXPECT_EQ(door::ReadRemoteKey(), 0xFF) << "what the driver handed out is returned";
    EXPECT_EQ(driver.inputFlushes, 1);
}

TEST_F(KeyInput, EveryWaitStartsAFreshInactivityPeriod) {
    // Moving the clock on makes a fresh start time differ from the zeroed timer set below.
    pc::clock::Advance(600'000'000);
    int32_t before = comm::TickCount();
    door::Watchdog().inactivity = {};
    // Set beforehand so that the test can see the wait clear it.
    door::Watchdog().InactivityWarned = true;
    driver.received = "k";
    EXPECT_EQ(door::WaitKey(), 'k');
    EXPECT_GE(door::Watchdog().inactivity.start, before);
    EXPECT_EQ(door::Watchdog().inactivity.expiry - door::Watchdog().inactivity.start,
              comm::SecsToTicks(door::Watchdog().InactivitySeconds));
    EXPECT_FALSE(door::Watchdog().InactivityWarned);
}

// Runs in the child without the fixture, so it sets the options and opens the port itself. The
// driver is allocated and not deleted, so it still exists while the program is ending.
void WaitWithoutCarrier() {
    static FakePortDriver* driver = new FakePortDriver;
    door::ResetDoorOptions();
    door::Options().Local = false;
    comm::OpenPortAsIs(door::Kit().port, 0, 5000, 5000);
    // A key is ready, which shows that the missing carrier is noticed before any input is
    // accepted.
    driver->received = "k";
    driver->carrier = false;
    door::WaitKey();
    // Reached only if WaitKey returns; the parent checks that this text is absent.
    support::console::Write("a key was returned");
}

TEST(KeyInputCarrier, AWaitWithoutCarrierEndsWithLevel99) {
    TestMachine machine;
    ChildOutcome outcome = RunInChild(machine, {}, WaitWithoutCarrier);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 99);
    EXPECT_NE(outcome.output.find("No carrier..., Exiting with error level 99."), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("a key was returned"), std::string::npos);
}

}  // namespace
