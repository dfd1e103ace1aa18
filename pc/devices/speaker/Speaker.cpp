#include "pc/devices/speaker/Speaker.h"

#include "pc/clock/Clock.h"
#include "pc/machine/Machine.h"

namespace pc::speaker {
namespace {

// The BIOS beep: divisor 533h (about 896 Hz) for half a second.
constexpr uint16_t kBeepDivisor = 0x533;
constexpr uint64_t kBeepLengthUs = 500'000;

// PIT command byte fields.
constexpr uint8_t kSelectMask = 0xC0;
constexpr uint8_t kSelectChannel2 = 0x80;
constexpr uint8_t kAccessMask = 0x30;
constexpr uint8_t kAccessLatch = 0x00;

class SpeakerDevice {
public:
    uint8_t ReadPort(uint16_t port) {
        if (port == kSystemControlPort) return control_;
        return 0xFF;  // reading the counter back is not modelled
    }

    void WritePort(uint16_t port, uint8_t value) {
        if (port == kPitCommandPort) {
            // A latch command for channel 2 leaves the divisor as it is.
            if ((value & kSelectMask) == kSelectChannel2 && (value & kAccessMask) != kAccessLatch) lowNext_ = true;
            return;
        }
        if (port == kPitChannel2Port) {
            divisor_ = lowNext_ ? uint16_t((divisor_ & 0xFF00) | value) : uint16_t((divisor_ & 0x00FF) | value << 8);
            lowNext_ = !lowNext_;
            if (lowNext_ && Sounding()) Restart();  // a whole new count is a new tone
            return;
        }
        if (port == kSystemControlPort) {
            bool was = Sounding();
            control_ = value;
            if (Sounding() && !was) Start();
            if (!Sounding() && was) Stop();
        }
    }

    bool Sounding() const { return (control_ & (kSpeakerGate | kSpeakerData)) == (kSpeakerGate | kSpeakerData); }

    void Start() {
        tones_.push_back(Tone{HertzFor(divisor_), clock::NowUs(), 0});
        ++starts_;
    }
    void Stop() {
        if (tones_.empty() || tones_.back().lengthUs) return;
        tones_.back().lengthUs = clock::NowUs() - tones_.back().startUs;
        if (!tones_.back().lengthUs) tones_.back().lengthUs = 1;
    }
    void Restart() {
        Stop();
        Start();
    }

    // A divisor of 0 counts 65536.
    static unsigned HertzFor(uint16_t divisor) { return kPitInputHz / (divisor ? divisor : 0x10000u); }

    void Reset() { *this = SpeakerDevice{}; }

    uint8_t control_ = 0;     // port 61h as last written
    uint16_t divisor_ = 0;    // PIT channel 2 count
    bool lowNext_ = true;     // the next byte to 42h is the low byte
    std::vector<Tone> tones_;
    uint64_t starts_ = 0;
};

SpeakerDevice device;
const IoPort devicePorts = PortsOf(device);

}  // namespace

void InstallSpeaker() {
    device.Reset();
    ClaimPorts(kPitChannel2Port, 2, &devicePorts);
    ClaimPorts(kSystemControlPort, 1, &devicePorts);
}

const std::vector<Tone>& Tones() { return device.tones_; }
bool Sounding() { return device.Sounding(); }
uint64_t ToneStarts() { return device.starts_; }

void Beep() {
    device.tones_.push_back(Tone{SpeakerDevice::HertzFor(kBeepDivisor), clock::NowUs(), kBeepLengthUs});
    ++device.starts_;
}

}  // namespace pc::speaker
