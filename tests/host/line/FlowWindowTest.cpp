#include "host/line/FlowWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace host::line;
namespace received = pc::received;

ReceivedBytes Unmarked(size_t count, char byte) {
    ReceivedBytes bytes;
    AppendUnmarked(bytes, std::string(count, byte));
    return bytes;
}

// Each amount of output waiting is reached two ways: queued straight up to
// it, and from above, more queued and some of it sent. CTS rises again only
// below the high water.
TEST(FlowWindow, CtsIsLowFromTheHighWater) {
    struct Case {
        size_t pending;
        bool cts;
    };
    const Case cases[] = {{0, true}, {4095, true}, {4096, false}, {4097, false}, {16384, false}};
    for (const Case& c : cases) {
        FlowWindow straight;
        straight.QueueOutput(std::string(c.pending, 'a'));
        FlowWindow fromAbove;
        fromAbove.QueueOutput(std::string(c.pending + 100, 'a'));
        fromAbove.Sent(100);
        for (const FlowWindow* flow : {&straight, &fromAbove}) {
            const char* way = flow == &straight ? "queued" : "sent down to";
            EXPECT_EQ(flow->OutputPending(), c.pending) << way << " " << c.pending;
            EXPECT_EQ(flow->CtsHigh(), c.cts) << way << " " << c.pending;
        }
    }
}

// Output queued after some was written follows what is left of it, whether
// or not the written part has been dropped from the front.
TEST(FlowWindow, OutputLeavesInOrderAcrossPartWrites) {
    struct Case {
        const char* name;
        std::string first;
        size_t sent;
        std::string then;
        std::string pending;
    };
    const Case cases[] = {
        {"part sent", "abcdef", 2, "gh", "cdefgh"},
        {"all sent", "abc", 3, "de", "de"},
        {"one below a limit's worth sent", std::string(16383, 'a') + "tail", 16383, "more", "tailmore"},
        {"a limit's worth sent", std::string(16384, 'a') + "tail", 16384, "more", "tailmore"},
    };
    for (const Case& c : cases) {
        FlowWindow flow;
        flow.QueueOutput(c.first);
        flow.Sent(c.sent);
        flow.QueueOutput(c.then);
        EXPECT_EQ(flow.PendingOutput(), c.pending) << c.name;
        EXPECT_EQ(flow.OutputPending(), c.pending.size()) << c.name;
        flow.Sent(1);
        EXPECT_EQ(flow.PendingOutput(), c.pending.substr(1)) << c.name;
    }
}

TEST(FlowWindow, ReadingRoomEndsAtTheInputLimitAndNeverWrapsPastIt) {
    struct Case {
        size_t held;
        size_t room;
    };
    const Case cases[] = {{0, 4096}, {4095, 1}, {4096, 0}, {4097, 0}};
    for (const Case& c : cases) {
        FlowWindow flow;
        flow.QueueInput(Unmarked(c.held, 'k'));
        EXPECT_EQ(flow.InputSize(), c.held);
        EXPECT_EQ(flow.InputRoom(), c.room) << c.held << " held";
    }
}

TEST(FlowWindow, RtsLowHoldsInputOnlyOnceRtsWasRaised) {
    FlowWindow flow;
    flow.QueueInput(Unmarked(1, 'a'));
    flow.SetRts(false);
    EXPECT_FALSE(flow.HoldsInput()) << "a door that never raises RTS does no flow control";
    EXPECT_TRUE(flow.InputReady());
    flow.SetRts(true);
    flow.SetRts(false);
    EXPECT_TRUE(flow.HoldsInput());
    EXPECT_FALSE(flow.InputReady());
    EXPECT_TRUE(flow.InputPending());
}

// The door's receive side is full: it drops RTS and the caller's bytes wait,
// marks and all, until it raises RTS again.
TEST(FlowWindow, InputHeldByRtsComesOutWholeInOrderWhenReleased) {
    FlowWindow flow;
    flow.SetRts(true);
    ReceivedBytes bytes = {{'x', received::kParityError}, {0, received::kBreak}};
    AppendUnmarked(bytes, std::string(4094, 'y'));
    flow.QueueInput(bytes);
    flow.SetRts(false);
    EXPECT_FALSE(flow.InputReady());
    EXPECT_EQ(flow.InputSize(), 4096u);
    EXPECT_EQ(flow.InputRoom(), 0u);

    flow.SetRts(true);
    ASSERT_TRUE(flow.InputReady());
    EXPECT_EQ(flow.NextInput(), (ReceivedByte{'x', received::kParityError}));
    EXPECT_EQ(flow.InputSize(), 4096u) << "looking takes nothing";
    EXPECT_EQ(flow.TakeInput(), (ReceivedByte{'x', received::kParityError}));
    EXPECT_EQ(flow.TakeInput(), (ReceivedByte{0, received::kBreak}));
    EXPECT_EQ(flow.TakeInput(), (ReceivedByte{'y', 0}));
    EXPECT_EQ(flow.InputRoom(), 3u);
}

TEST(FlowWindow, ClearDropsBothWaysAndStartsOutputAfresh) {
    FlowWindow flow;
    flow.QueueOutput(std::string(5000, 'a'));
    flow.Sent(10);
    flow.QueueInput(Unmarked(3, 'k'));
    flow.Clear();
    EXPECT_EQ(flow.OutputPending(), 0u);
    EXPECT_TRUE(flow.CtsHigh());
    EXPECT_FALSE(flow.InputPending());
    EXPECT_EQ(flow.InputRoom(), 4096u);
    flow.QueueOutput("new");
    EXPECT_EQ(flow.PendingOutput(), "new");
}

}  // namespace
