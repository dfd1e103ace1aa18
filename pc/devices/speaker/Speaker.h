#pragma once
#include <cstdint>
#include <vector>

// The PC speaker as a program drives it: PIT channel 2 (ports 42h/43h) sets the
// pitch, port 61h bits 0 (gate) and 1 (speaker data) switch it on. Every tone is
// recorded so tests can check what sounded and for how long.
namespace pc::speaker {

inline constexpr uint32_t kPitInputHz = 1193182;
inline constexpr uint16_t kPitChannel2Port = 0x42;
inline constexpr uint16_t kPitCommandPort = 0x43;
inline constexpr uint16_t kSystemControlPort = 0x61;
inline constexpr uint8_t kSpeakerGate = 0x01;  // port 61h: PIT channel 2 gate
inline constexpr uint8_t kSpeakerData = 0x02;  // port 61h: speaker follows channel 2
// PIT command: channel 2, low then high byte, mode 3 (square wave), binary.
inline constexpr uint8_t kChannel2SquareWave = 0xB6;

struct Tone {
    unsigned hertz = 0;
    uint64_t startUs = 0;   // machine time
    uint64_t lengthUs = 0;  // 0 while it still sounds
};

// Claims the ports and forgets every tone.
void InstallSpeaker();
const std::vector<Tone>& Tones();
bool Sounding();
// The BIOS's own short beep (a BEL on the screen), recorded as a tone of its
// length without holding the program up.
void Beep();
// Rises by one with every tone that starts: the host console rings its bell
// when this moves.
uint64_t ToneStarts();

}  // namespace pc::speaker
