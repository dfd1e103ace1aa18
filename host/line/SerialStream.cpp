/*
 * Carries the UART's DTR, format and break to a host serial device through ioctl and termios
 * calls, and keeps a snapshot of the device's modem inputs in lines_. ModemLines() returns that
 * snapshot, so it is only as fresh as the last RefreshModemLines(), which the constructor runs
 * once and StreamLine repeats while serving. On a closed stream these calls do nothing.
 */
#include "host/line/SerialStream.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <array>

namespace host::line {
namespace {

struct SpeedEntry {
    uint32_t baud;
    speed_t speed;
};
// Must stay in ascending order: HostSpeed() keeps the last entry that fits.
constexpr std::array<SpeedEntry, 17> kSpeeds = {{
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300}, {600, B600},
    {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200},
}};

// The fastest standard speed not above the UART's.
speed_t HostSpeed(uint32_t baud) {
    // A rate below 50 stays at B50; 56000 ends at B38400, since 57600 is already above it.
    speed_t speed = B50;
    for (const SpeedEntry& entry : kSpeeds)
        if (entry.baud <= baud) speed = entry.speed;
    return speed;
}

}  // namespace

SerialStream::SerialStream(int device, DtrRule dtr) : HostStream(device, device), dtr_(dtr) { RefreshModemLines(); }

void SerialStream::RefreshModemLines() {
    int bits = 0;
    // A failed query leaves lines_ as it was, which is how a device without modem lines keeps the
    // initial value.
    if (Closed() || ::ioctl(read_, TIOCMGET, &bits) != 0) return;
    lines_ = {(bits & TIOCM_CAR) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CTS) != 0, (bits & TIOCM_RNG) != 0};
}

// The modem hangs up on the real DTR; the device stays open.
void SerialStream::SetDtr(bool on) {
    if (Closed() || dtr_ == DtrRule::Ignored) return;
    int bits = TIOCM_DTR;
    ::ioctl(read_, on ? TIOCMBIS : TIOCMBIC, &bits);
}

void SerialStream::SetFormat(const pc::LineFormat& format) {
    termios mode{};
    // Starting from the current mode keeps the flags that are not set below.
    if (Closed() || ::tcgetattr(read_, &mode) != 0) return;
    ::cfsetispeed(&mode, HostSpeed(format.baud));
    ::cfsetospeed(&mode, HostSpeed(format.baud));
    // Cleared first because the new bits are ORed in: going from odd to even parity would
    // otherwise leave PARODD set.
    mode.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // 7 data bits pick index 2, CS7; a count outside 5 to 8 is clamped, so the index stays inside
    // the table.
    mode.c_cflag |= kSizes[std::clamp<int>(format.dataBits, 5, 8) - 5];
    if (format.stopBits == 2) mode.c_cflag |= CSTOPB;
    switch (format.parity) {
        case pc::Parity::None: break;
        case pc::Parity::Odd: mode.c_cflag |= PARENB | PARODD; break;
        case pc::Parity::Even: mode.c_cflag |= PARENB; break;
        // With CMSPAR the parity bit is constant, and PARODD selects 1 (mark) rather than 0
        // (space).
        case pc::Parity::Mark: mode.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case pc::Parity::Space: mode.c_cflag |= PARENB | CMSPAR; break;
    }
    ::tcsetattr(read_, TCSANOW, &mode);
}

// Held for as long as the UART holds its break bit, as on the wire.
void SerialStream::SetBreak(bool on) {
    if (!Closed()) ::ioctl(write_, on ? TIOCSBRK : TIOCCBRK);
}

}  // namespace host::line
