#include "pc/devices/uart16550/Uart16550.h"

#include <gtest/gtest.h>

#include <utility>

#include "fixtures/FakeLine.h"

namespace {

using namespace pc::uart;
using pc::uart::UartKind;

constexpr UartKind kAllKinds[] = {UartKind::Uart8250, UartKind::Uart16450, UartKind::Uart16550, UartKind::Uart16550A};

// A UART on a fake line, its time under the test's control.
struct Bench {
    pc::uart::Uart uart;
    FakeLine line;
    uint64_t nowUs = 1000;
    std::vector<bool> interruptEdges;

    explicit Bench(UartKind kind = UartKind::Uart16550A) {
        uart.interruptOut = {RecordEdge, this};
        Reset(uart, kind);
        AttachLine(uart, &line);
        line.SetListener([this] { LineChanged(uart, nowUs); });
        interruptEdges.clear();
    }
    static void RecordEdge(void* bench, bool level) { static_cast<Bench*>(bench)->interruptEdges.push_back(level); }
    uint8_t In(uint8_t offset) { return Read(uart, offset, nowUs); }
    void Out(uint8_t offset, uint8_t value) { Write(uart, offset, value, nowUs); }
    void Pass(uint64_t us) {
        nowUs += us;
        Advance(uart, nowUs);
    }
    void SetDivisor(uint16_t divisor, uint8_t lcr = kLcr8N1) {
        Out(kLcr, kLcrDlab);
        Out(kRbrThr, uint8_t(divisor));
        Out(kIer, uint8_t(divisor >> 8));
        Out(kLcr, lcr);
    }
    uint8_t Cause() { return In(kIirFcr) & kIirCauseMask; }
};

TEST(Uart16550, ResetLeavesEveryRegisterAtItsDataSheetValue) {
    for (UartKind kind : kAllKinds) {
        Bench bench(kind);
        bench.Out(kIer, 0x0F);
        bench.Out(kLcr, 0x1B);
        bench.Out(kMcr, 0x1F);
        Reset(bench.uart, kind);
        // The data sheet's reset table: IER, LCR and MCR all low; IIR only
        // bit 0 (no interrupt pending); LSR only bits 5 and 6 (THR and
        // transmitter empty).
        const std::pair<uint8_t, uint8_t> kAfterReset[] = {
            {kIer, 0x00}, {kIirFcr, 0x01}, {kLcr, 0x00}, {kMcr, 0x00}, {kLsr, 0x60},
        };
        for (auto [offset, value] : kAfterReset)
            EXPECT_EQ(bench.In(offset), value) << "kind " << int(kind) << " offset " << int(offset);
        EXPECT_EQ(bench.In(kMsr) & kMsrDeltaMask, 0) << "no deltas straight after reset";
    }
}

// The master reset leaves the divisor latch and the scratch register alone
// (they are not in the data sheet's reset table).
TEST(Uart16550, ResetKeepsTheDivisorAndTheScratchRegister) {
    Bench bench(UartKind::Uart16550A);
    bench.SetDivisor(12);
    bench.Out(kScr, 0x5A);
    bench.Out(kIirFcr, 0xC1);
    bench.line.Feed("xyz");
    Reset(bench.uart, UartKind::Uart16550A);
    EXPECT_EQ(bench.uart.divisor, 12);
    EXPECT_EQ(bench.In(kScr), 0x5A);
    EXPECT_FALSE(FifoEnabled(bench.uart));
    EXPECT_EQ(bench.In(kLsr) & kLsrDataReady, 0) << "what the FIFO held is gone";
}

TEST(Uart16550, VariantsAnswerTheFifoAndScratchProbes) {
    struct Case {
        UartKind kind;
        uint8_t iirFifoBits;  // after FCR = C1h
        bool scratch;
    };
    const Case cases[] = {
        {UartKind::Uart8250, 0x00, false},
        {UartKind::Uart16450, 0x00, true},
        {UartKind::Uart16550, 0x80, true},
        {UartKind::Uart16550A, 0xC0, true},
    };
    for (const Case& c : cases) {
        Bench bench(c.kind);
        EXPECT_EQ(bench.In(kIirFcr) & 0xC0, 0) << "FIFO off after reset";
        bench.Out(kIirFcr, 0xC1);
        EXPECT_EQ(bench.In(kIirFcr) & 0xC0, c.iirFifoBits) << int(c.kind);
        bench.Out(kScr, 0xF0);
        EXPECT_EQ(bench.In(kScr) == 0xF0, c.scratch) << int(c.kind);
        bench.Out(kIirFcr, 0x00);
        EXPECT_EQ(bench.In(kIirFcr) & 0xC0, 0) << "FCR bit 0 clear turns the FIFO bits off";
    }
}

TEST(Uart16550, DivisorLatchSharesOffsetsZeroAndOneUnderDlab) {
    Bench bench;
    bench.Out(kIer, 0x05);
    bench.SetDivisor(0x0180, 0x1A);  // 300 baud, 7E1
    EXPECT_EQ(bench.In(kIer), 0x05) << "DLM writes did not reach IER";
    bench.Out(kLcr, 0x1A | kLcrDlab);
    EXPECT_EQ(bench.In(kRbrThr), 0x80);
    EXPECT_EQ(bench.In(kIer), 0x01);
    bench.Out(kLcr, 0x1A);
    EXPECT_EQ(bench.line.sent, "") << "DLL writes are not transmitted";
    EXPECT_EQ(bench.line.format, (pc::LineFormat{300, 7, 1, pc::Parity::Even}));
}

TEST(Uart16550, CharacterTimeFollowsDivisorAndFormat) {
    struct Case {
        uint16_t divisor;
        uint8_t lcr;
        uint64_t ns;
    };
    const Case cases[] = {
        {1, 0x03, 86'805},        // 115200 8N1: 10 bits
        {12, 0x1A, 1'041'666},    // 9600 7E1: 10 bits
        {0x180, 0x0F, 40'000'000},  // 300 8O2: 12 bits
        {3, 0x00, 182'291},       // 38400 5N1: 7 bits
    };
    for (const Case& c : cases) {
        Bench bench;
        bench.SetDivisor(c.divisor, c.lcr);
        EXPECT_EQ(CharacterTimeNs(bench.uart), c.ns) << c.divisor;
    }
}

// Every cause of the interrupt at once; each is reported in priority order and
// goes when its own clearing action is taken.
TEST(Uart16550, InterruptCausesComeInPriorityOrderAndClearByTheirOwnAction) {
    Bench bench(UartKind::Uart16450);
    bench.Out(kMcr, kMcrLoop);
    bench.In(kMsr);  // the line's carrier and DSR went with the loop
    bench.Out(kRbrThr, 'a');
    bench.Out(kRbrThr, 'b');  // overruns the one-byte receiver
    bench.Out(kMcr, kMcrLoop | kMcrRts);  // CTS changes: a modem status cause
    bench.Out(kIer, kIerWritable);        // THR is empty: THRE raised on enabling

    EXPECT_EQ(bench.Cause(), kIirLineStatus);
    EXPECT_EQ(bench.Cause(), kIirLineStatus) << "reading IIR does not clear line status";
    EXPECT_EQ(bench.In(kLsr) & kLsrOverrun, kLsrOverrun);
    EXPECT_EQ(bench.Cause(), kIirReceivedData);
    EXPECT_EQ(bench.In(kRbrThr), 'b') << "without a FIFO the later byte overwrote RBR";
    EXPECT_EQ(bench.Cause(), kIirThre);
    EXPECT_EQ(bench.Cause(), kIirModemStatus) << "the IIR read that reported THRE cleared it";
    EXPECT_EQ(bench.In(kMsr) & kMsrDeltaMask, kMsrDeltaCts);
    EXPECT_EQ(bench.Cause(), kIirNonePending);
}

TEST(Uart16550, WritingThrClearsThreAndItReturnsOnceTheLineTookTheByte) {
    Bench bench;
    bench.Out(kIer, kIerThre);
    EXPECT_EQ(bench.Cause(), kIirThre);
    bench.Out(kIer, kIerThre);  // already enabled: no new cause
    EXPECT_EQ(bench.Cause(), kIirNonePending);
    bench.line.room = false;
    bench.Out(kRbrThr, 'x');
    EXPECT_EQ(bench.In(kLsr) & (kLsrThre | kLsrTemt), 0) << "held while the line is full";
    EXPECT_EQ(bench.Cause(), kIirNonePending);
    bench.line.room = true;
    bench.line.Changed();
    EXPECT_EQ(bench.line.sent, "x");
    EXPECT_EQ(bench.In(kLsr) & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);
    EXPECT_EQ(bench.Cause(), kIirThre);
}

TEST(Uart16550, FifoTriggerLevels) {
    struct Case {
        uint8_t fcr;
        unsigned level;
    };
    const Case cases[] = {{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}};
    // Paced, so the bytes below the trigger can be seen before the receiver times out.
    constexpr uint64_t kCharacterUs = 87;  // 115200 baud, 8N1: 86.8 us
    for (const Case& c : cases) {
        Bench bench;
        bench.line.paced = true;
        bench.SetDivisor(1);
        bench.Out(kIirFcr, c.fcr);
        bench.Out(kIer, kIerReceivedData);
        bench.line.Feed(std::string(c.level - 1, 'r'));
        while (bench.uart.receiver.count < c.level - 1) bench.Pass(kCharacterUs);
        if (c.level > 1) {
            EXPECT_EQ(bench.Cause(), kIirNonePending) << "level " << c.level;
        }
        EXPECT_EQ(bench.In(kLsr) & kLsrDataReady, c.level > 1 ? kLsrDataReady : 0);
        bench.line.Feed("r");
        bench.Pass(kCharacterUs);
        EXPECT_EQ(bench.Cause(), kIirReceivedData) << "level " << c.level;
        bench.In(kRbrThr);
        EXPECT_EQ(bench.Cause(), kIirNonePending) << "below the trigger again, level " << c.level;
    }
}

TEST(Uart16550, FifoHoldsSixteenAndTheLineWaitsForRoom) {
    Bench bench;
    bench.Out(kIirFcr, 0xC1);
    bench.line.Feed(std::string(20, 'z'));
    EXPECT_EQ(bench.uart.receiver.count, kFifoSize);
    EXPECT_EQ(bench.line.input.size(), 4u);
    EXPECT_EQ(bench.In(kLsr) & kLsrOverrun, 0) << "a line is never overrun";
    for (int i = 0; i < 20; ++i) EXPECT_EQ(bench.In(kRbrThr), 'z');
    EXPECT_EQ(bench.In(kLsr) & kLsrDataReady, 0);
}

TEST(Uart16550, CharacterTimeoutAfterFourQuietCharacterTimes) {
    Bench bench;
    bench.line.paced = true;
    bench.SetDivisor(12);  // 9600: 1041.666 us a character
    bench.Out(kIirFcr, 0xC1);
    bench.Out(kIer, kIerReceivedData);
    bench.line.Feed("ab");
    bench.Pass(2084);  // both characters have arrived
    ASSERT_EQ(bench.uart.receiver.count, 2u);
    EXPECT_EQ(NextDeadlineUs(bench.uart), bench.nowUs + 4167);
    bench.Pass(4166);
    EXPECT_EQ(bench.Cause(), kIirNonePending);
    bench.Pass(1);
    EXPECT_EQ(bench.Cause(), kIirTimeout);
    EXPECT_EQ(bench.In(kRbrThr), 'a');
    EXPECT_EQ(bench.Cause(), kIirNonePending) << "reading the FIFO restarts the timer";
    bench.Pass(4167);
    EXPECT_EQ(bench.Cause(), kIirTimeout);
    EXPECT_EQ(bench.In(kRbrThr), 'b');
    bench.Pass(100'000);
    EXPECT_EQ(bench.Cause(), kIirNonePending) << "an empty FIFO never times out";
    EXPECT_EQ(NextDeadlineUs(bench.uart), UINT64_MAX);
}

TEST(Uart16550, UnpacedLineTimesOutAsSoonAsItIsSilent) {
    Bench bench;
    bench.SetDivisor(12);
    bench.Out(kIirFcr, 0xC1);
    bench.Out(kIer, kIerReceivedData);
    bench.line.Feed("ab");
    EXPECT_EQ(bench.Cause(), kIirTimeout) << "a lone key reaches the program without a wait";
    EXPECT_EQ(bench.In(kRbrThr), 'a');
    EXPECT_EQ(bench.In(kRbrThr), 'b');
    bench.line.Feed(std::string(20, 'z'));
    EXPECT_EQ(bench.Cause(), kIirReceivedData) << "a full FIFO still reports received data first";
}

TEST(Uart16550, ModemStatusDeltas) {
    struct Case {
        pc::ModemInputs from, to;
        uint8_t deltas;
    };
    const Case cases[] = {
        {{false, false, false, false}, {false, false, true, false}, kMsrDeltaCts},
        {{true, true, true, false}, {false, false, true, false}, kMsrDeltaDcd | kMsrDeltaDsr},
        {{false, false, false, false}, {false, false, false, true}, 0},  // RI rising: no delta
        {{false, false, false, true}, {false, false, false, false}, kMsrTrailingRi},
    };
    for (const Case& c : cases) {
        Bench bench;
        bench.line.inputs = c.from;
        bench.line.Changed();
        bench.In(kMsr);
        bench.Out(kIer, kIerModemStatus);
        bench.line.inputs = c.to;
        bench.line.Changed();
        EXPECT_EQ(bench.Cause(), c.deltas ? kIirModemStatus : kIirNonePending);
        uint8_t msr = bench.In(kMsr);
        EXPECT_EQ(msr & kMsrDeltaMask, c.deltas);
        EXPECT_EQ(msr >> 4, (c.to.cts ? 1 : 0) | (c.to.dsr ? 2 : 0) | (c.to.ri ? 4 : 0) | (c.to.dcd ? 8 : 0));
        EXPECT_EQ(bench.In(kMsr) & kMsrDeltaMask, 0) << "reading MSR cleared the deltas";
    }
}

TEST(Uart16550, LoopbackFeedsTheReceiverAndTheModemInputsFromMcr) {
    struct Case {
        uint8_t mcr;
        uint8_t msrHigh;  // CTS, DSR, RI, DCD from RTS, DTR, OUT1, OUT2
    };
    const Case cases[] = {
        {kMcrRts, kMsrCts}, {kMcrDtr, kMsrDsr}, {kMcrOut1, kMsrRi}, {kMcrOut2, kMsrDcd}, {0x0F, 0xF0},
    };
    for (const Case& c : cases) {
        Bench bench;
        bench.line.inputs = {true, true, true, true};
        bench.line.Changed();
        bench.Out(kMcr, uint8_t(kMcrLoop | c.mcr));
        EXPECT_EQ(bench.In(kMsr) & 0xF0, c.msrHigh) << int(c.mcr);
        EXPECT_FALSE(bench.line.dtr || bench.line.rts) << "the connector's outputs are inactive in loopback";
        bench.Out(kIer, kIerReceivedData);
        bench.Out(kRbrThr, 0x5A);
        EXPECT_EQ(bench.line.sent, "") << "nothing reaches the line";
        EXPECT_EQ(bench.Cause(), kIirReceivedData);
        EXPECT_EQ(bench.In(kRbrThr), 0x5A);
        EXPECT_TRUE(std::find(bench.interruptEdges.begin(), bench.interruptEdges.end(), true) ==
                    bench.interruptEdges.end())
            << "loopback interrupts stay on the card";
    }
}

TEST(Uart16550, Out2GatesTheInterruptLine) {
    Bench bench;
    bench.Out(kIer, kIerThre);
    EXPECT_EQ(bench.Cause(), kIirThre);
    EXPECT_FALSE(bench.uart.interruptLine) << "pending but OUT2 is off";
    bench.Out(kMcr, kMcrOut2);
    bench.Out(kIer, 0);
    bench.Out(kIer, kIerThre);
    EXPECT_TRUE(bench.uart.interruptLine);
    bench.Out(kMcr, kMcrDtr);
    EXPECT_FALSE(bench.uart.interruptLine);
    EXPECT_EQ(bench.interruptEdges, (std::vector<bool>{true, false}));
    EXPECT_EQ(bench.line.outputHistory.back(), (std::pair<bool, bool>{true, false}));
}

TEST(Uart16550, UnusableFifoOf16550KeepsOneByteReceiver) {
    Bench bench(UartKind::Uart16550);
    bench.Out(kIirFcr, 0xC1);
    bench.line.Feed("abc");
    EXPECT_EQ(bench.uart.receiver.count, 1u);
    EXPECT_EQ(bench.In(kRbrThr), 'a');
    EXPECT_EQ(bench.In(kRbrThr), 'b');
}

TEST(Uart16550, PacedLineMovesOneByteEveryCharacterTime) {
    Bench bench;
    bench.line.paced = true;
    bench.SetDivisor(12);  // 1041.666 us
    bench.Out(kIirFcr, 0x01);
    for (char c : std::string("abc")) bench.Out(kRbrThr, uint8_t(c));
    EXPECT_EQ(bench.line.sent, "");
    bench.Pass(1041);
    EXPECT_EQ(bench.line.sent, "");
    bench.Pass(1);
    EXPECT_EQ(bench.line.sent, "a");
    bench.Pass(2084);
    EXPECT_EQ(bench.line.sent, "abc");
    EXPECT_EQ(bench.In(kLsr) & kLsrTemt, kLsrTemt);

    bench.line.Feed("xy");
    EXPECT_EQ(bench.In(kLsr) & kLsrDataReady, 0) << "a byte takes a character time to arrive";
    bench.Pass(1042);
    EXPECT_EQ(bench.uart.receiver.count, 1u);
    bench.Pass(1042);
    EXPECT_EQ(bench.uart.receiver.count, 2u);
}

// The program does not read: on a paced line every character time brings a
// byte regardless, and one that finds the receiver still full from the
// program's last look is an overrun. Without a FIFO the new byte destroys the
// one in RBR; with it, the FIFO is kept and the new byte is lost.
TEST(Uart16550, PacedLineOverrunsAReceiverTheProgramDoesNotRead) {
    struct Case {
        uint8_t fcr;
        std::string kept;  // what RBR gives afterwards
    };
    const Case cases[] = {{0x00, "t"}, {0xC1, "abcdefghijklmnop"}};
    for (const Case& c : cases) {
        Bench bench;
        bench.line.paced = true;
        bench.SetDivisor(12);
        bench.Out(kIirFcr, c.fcr);
        bench.Out(kIer, kIerLineStatus);
        bench.line.Feed("abcdefghijklmnopqrst");
        for (int character = 0; character < 20; ++character) bench.Pass(1042);
        EXPECT_TRUE(bench.line.input.empty()) << "the wire does not wait";
        EXPECT_EQ(bench.Cause(), kIirLineStatus) << int(c.fcr);
        EXPECT_EQ(bench.In(kLsr) & kLsrOverrun, kLsrOverrun) << int(c.fcr);
        EXPECT_EQ(bench.In(kLsr) & kLsrOverrun, 0) << "reading LSR clears OE";
        std::string read;
        while (bench.In(kLsr) & kLsrDataReady) read += char(bench.In(kRbrThr));
        EXPECT_EQ(read, c.kept) << int(c.fcr);
    }
}

// A program that reads at each look loses nothing, and a burst that comes in
// between two looks (time the program never had) holds the line instead.
TEST(Uart16550, PacedLineThatIsReadInTimeIsNeverOverrun) {
    for (uint8_t fcr : {uint8_t{0x00}, uint8_t{0xC1}}) {
        Bench bench;
        bench.line.paced = true;
        bench.SetDivisor(12);
        bench.Out(kIirFcr, fcr);
        bench.line.Feed("0123456789abcdefghijklmnopqrstuvwxyz");
        std::string read;
        bench.Pass(50 * 1042);  // one late look: more came due than the receiver holds
        for (int pass = 0; pass < 200 && read.size() < 36; ++pass) {
            while (bench.In(kLsr) & kLsrDataReady) read += char(bench.In(kRbrThr));
            bench.Pass(1042);
        }
        EXPECT_EQ(read, "0123456789abcdefghijklmnopqrstuvwxyz") << int(fcr);
        EXPECT_EQ(bench.In(kLsr) & kLsrOverrun, 0) << int(fcr);
    }
}

// Parity and framing errors and a break travel with their byte: LSR shows
// them when the byte is next in RBR, with a line status interrupt; in FIFO
// mode bit 7 says a marked byte is still waiting.
TEST(Uart16550, LineErrorsComeWithTheirByte) {
    for (uint8_t fcr : {uint8_t{0x00}, uint8_t{0xC1}}) {
        Bench bench;
        bench.Out(kIirFcr, fcr);
        bench.Out(kIer, kIerLineStatus | kIerReceivedData);
        bench.line.Feed("a");
        bench.line.Feed("p", pc::received::kParityError);
        bench.line.Feed("f", pc::received::kFramingError);
        bench.line.Feed(std::string(1, '\0'), pc::received::kBreak);
        const std::pair<char, uint8_t> expected[] = {
            {'a', 0}, {'p', kLsrParityError}, {'f', kLsrFramingError}, {'\0', kLsrBreak}};
        bool fifo = fcr != 0;
        for (auto [byte, error] : expected) {
            if (error) {
                EXPECT_EQ(bench.Cause(), kIirLineStatus) << byte;
            }
            uint8_t lsr = bench.In(kLsr);
            EXPECT_EQ(lsr & kLsrMarkedBytes, error) << "fcr " << int(fcr) << " byte " << byte;
            EXPECT_EQ(bench.In(kLsr) & kLsrMarkedBytes, 0) << "shown once";
            if (fifo && byte == 'a') {
                EXPECT_EQ(lsr & kLsrFifoError, kLsrFifoError) << "marked bytes wait behind it";
            }
            EXPECT_EQ(bench.In(kRbrThr), uint8_t(byte));
        }
        EXPECT_EQ(bench.In(kLsr) & (kLsrMarkedBytes | kLsrFifoError), 0);
    }
}

TEST(Uart16550, LcrBreakBitHoldsTheLineAtSpace) {
    Bench bench;
    bench.Out(kLcr, kLcr8N1 | kLcrBreak);
    bench.Out(kLcr, kLcr8N1 | kLcrBreak);  // no change, no news
    bench.Out(kLcr, kLcr8N1);
    EXPECT_EQ(bench.line.breaks, (std::vector<bool>{true, false}));
    bench.Out(kMcr, kMcrLoop);
    bench.Out(kLcr, kLcr8N1 | kLcrBreak);
    EXPECT_EQ(bench.line.breaks.size(), 2u) << "in loopback the line stays marking";
    bench.Out(kMcr, 0);
    bench.Out(kLcr, kLcr8N1);
    bench.Out(kLcr, kLcr8N1 | kLcrBreak);
    Reset(bench.uart, UartKind::Uart16550A);
    EXPECT_EQ(bench.line.breaks.back(), false) << "reset ends a break";
}

}  // namespace
