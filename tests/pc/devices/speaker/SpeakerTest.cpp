/*
 * Drives the speaker by port writes and compares the recorded tones with the pitch and length
 * expected. Pitch comes from the divisor in timer channel 2, and length from the simulated clock,
 * which the test advances between writes.
 */
#include "pc/devices/speaker/Speaker.h"

#include <gtest/gtest.h>

#include "fixtures/TestMachine.h"
#include "pc/clock/Clock.h"
#include "pc/machine/Machine.h"

namespace {

using namespace pc::speaker;

// The command byte goes first, then the divisor low byte before high: 1193 is 0x04A9 and goes out
// as 0xA9, 0x04.
void SetDivisor(uint16_t divisor) {
    pc::OutPort(kPitCommandPort, kChannel2SquareWave);
    pc::OutPort(kPitChannel2Port, uint8_t(divisor));
    pc::OutPort(kPitChannel2Port, uint8_t(divisor >> 8));
}

TEST(Speaker, ToneSoundsOnlyWithGateAndDataAndIsRecordedWithItsLength) {
    TestMachine machine;
    SetDivisor(1193);  // 1000 Hz
    pc::OutPort(kSystemControlPort, kSpeakerGate);
    EXPECT_FALSE(Sounding()) << "the gate alone does not reach the speaker";
    uint64_t start = pc::clock::NowUs();
    pc::OutPort(kSystemControlPort, kSpeakerGate | kSpeakerData);
    EXPECT_EQ(pc::InPort(kSystemControlPort), kSpeakerGate | kSpeakerData);
    pc::clock::Advance(250'000);
    // Reprogramming the divisor ends the first tone at 250000 us and starts the next without the
    // gate closing.
    SetDivisor(2386);  // 500 Hz while sounding: a second tone
    pc::clock::Advance(100'000);
    pc::OutPort(kSystemControlPort, 0);
    EXPECT_FALSE(Sounding());
    ASSERT_EQ(Tones().size(), 2u);
    EXPECT_EQ(Tones()[0].hertz, 1000u);
    EXPECT_GE(Tones()[0].startUs, start);
    EXPECT_EQ(Tones()[0].lengthUs, 250'000u);
    EXPECT_EQ(Tones()[1].hertz, 500u);
    EXPECT_EQ(Tones()[1].lengthUs, 100'000u);
    EXPECT_EQ(ToneStarts(), 2u);
}

}  // namespace
