// libFuzzer target: the monitor's stream of any bytes, read as the viewer
// reads pictures and as the door reads keys. What is taken encodes back to the
// bytes it was taken from (a key's shift flags only as far as held keys go),
// the stream cut anywhere gives the same messages as whole, and the viewer
// draws every picture it takes without faulting.
#include <ncurses.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/monitor/MonitorProtocol.h"
#include "host/terminal/ScreenPainter.h"

namespace {

using namespace host::monitor;

// What a reader takes from a stream that arrives in two parts, taking nothing
// more after a broken message as the viewer and the door do, and what it leaves unread.
struct Taken {
    std::string encoded;  // each message taken, encoded again
    std::string left;
    bool broken = false;
    bool operator==(const Taken&) const = default;
};

template <typename Take, typename Encode>
Taken Read(std::string_view first, std::string_view second, Take take, Encode encode) {
    Taken taken;
    for (std::string_view part : {first, second}) {
        taken.left += part;
        if (taken.broken) continue;
        while (auto message = take(taken.left, taken.broken)) taken.encoded += encode(*message);
    }
    return taken;
}

std::string PictureBytes(const host::ScreenPicture& picture) {
    if (picture.cells.size() != size_t(picture.rows * picture.columns)) std::abort();
    return EncodePicture(picture);
}

std::string KeyBytes(const pc::keyboard::Key& key) {
    if (key.shift & ~pc::keyboard::kShiftKeys) std::abort();
    return EncodeKey(key);
}

std::string AsSent(std::string_view messages) { return std::string(messages); }

// A key keeps of its shift flags, each message's fourth byte, only the held keys' bits.
std::string AsHeld(std::string_view messages) {
    std::string held(messages);
    for (size_t at = 3; at < held.size(); at += kKeyMessage) held[at] = char(held[at] & pc::keyboard::kShiftKeys);
    return held;
}

// Taken whole or in two parts, the stream gives the same; what was taken
// encodes to the stream less what is left, as Expected has it.
template <typename Take, typename Encode, typename Expected>
void CheckStream(std::string_view stream, size_t cut, Take take, Encode encode, Expected expected) {
    Taken whole = Read(stream, {}, take, encode);
    Taken split = Read(stream.substr(0, cut), stream.substr(cut), take, encode);
    if (whole != split || !stream.ends_with(whole.left)) std::abort();
    if (whole.encoded != expected(stream.substr(0, stream.size() - whole.left.size()))) std::abort();
}

// One ncurses screen for the whole run, an xterm of 80 x 24 drawing into nothing.
void OpenScreenOnce() {
    static bool opened = false;
    if (opened) return;
    FILE* nowhere = std::fopen("/dev/null", "r+");
    if (!nowhere || !newterm("xterm", nowhere, nowhere)) std::abort();
    resizeterm(24, 80);
    host::ScreenPainter().SetUpColours();
    opened = true;
}

// A viewer just attached draws each picture in the stream as it takes it.
void PaintAsTheViewer(std::string stream) {
    OpenScreenOnce();
    erase();
    host::ScreenPainter painter;
    bool broken = false;
    while (auto picture = TakePicture(stream, broken)) painter.Paint(*picture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 2) return 0;
    std::string_view stream(reinterpret_cast<const char*>(bytes + 2), size - 2);
    size_t cut = size_t(bytes[0] | bytes[1] << 8) % (stream.size() + 1);
    CheckStream(stream, cut, TakePicture, PictureBytes, AsSent);
    CheckStream(stream, cut, TakeKey, KeyBytes, AsHeld);
    PaintAsTheViewer(std::string(stream));
    return 0;
}
