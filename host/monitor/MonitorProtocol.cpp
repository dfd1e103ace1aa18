/*
 * Turns screen pictures and keys into byte messages and back. Both decoders work on a buffer that
 * grows as bytes arrive: they take one whole message off its front, or return nothing and leave
 * the buffer alone. An empty result therefore means either wait for more or, with broken set, that
 * the stream cannot be read further.
 */
#include "host/monitor/MonitorProtocol.h"

namespace host::monitor {

std::string EncodePicture(const ScreenPicture& picture) {
    // One byte per field, in the order TakePicture reads them at positions 1 to 7; the two must
    // change together.
    std::string bytes{kPictureTag,
                      char(picture.mode),
                      char(picture.rows),
                      char(picture.columns),
                      char(picture.cursorRow),
                      char(picture.cursorColumn),
                      char(picture.cursor),
                      char(picture.monochrome)};
    bytes.reserve(kPictureHeader + picture.cells.size() * 2);
    for (uint16_t cell : picture.cells) {
        // Low byte first: cell 0741h goes out as 41h 07h, character then attribute.
        bytes += char(cell & 0xFF);
        bytes += char(cell >> 8);
    }
    return bytes;
}

std::optional<ScreenPicture> TakePicture(std::string& bytes, bool& broken) {
    if (bytes.empty()) return std::nullopt;
    auto byte = [&](size_t at) { return uint8_t(bytes[at]); };
    // Checked before the casts below, so neither enum gets a value past its last one. The tag
    // alone is judged from the first byte.
    bool headerOutOfRange = bytes.size() >= kPictureHeader &&
                            (byte(6) > uint8_t(CursorShape::Block) || byte(7) > uint8_t(Monochrome::Yes));
    if (bytes[0] != kPictureTag || headerOutOfRange) {
        broken = true;
        return std::nullopt;
    }
    if (bytes.size() < kPictureHeader) return std::nullopt;
    ScreenPicture picture;
    picture.mode = byte(1);
    picture.rows = byte(2);
    picture.columns = byte(3);
    picture.cursorRow = byte(4);
    picture.cursorColumn = byte(5);
    picture.cursor = CursorShape(byte(6));
    picture.monochrome = Monochrome(byte(7));
    // 25 rows of 80 columns give 2000 cells, so the message is 8 + 4000 = 4008 bytes.
    size_t cells = size_t(picture.rows * picture.columns);
    if (bytes.size() < kPictureHeader + cells * 2) return std::nullopt;
    picture.cells.resize(cells);
    for (size_t i = 0; i < cells; ++i)
        picture.cells[i] = uint16_t(byte(kPictureHeader + 2 * i) | byte(kPictureHeader + 2 * i + 1) << 8);
    bytes.erase(0, kPictureHeader + cells * 2);
    return picture;
}

std::string EncodeKey(const pc::keyboard::Key& key) {
    // Built from a list of characters, so a zero byte, such as an ASCII code of 0, is kept and the
    // length stays four.
    return {kKeyTag, char(key.ascii), char(key.scan), char(key.shift)};
}

std::optional<pc::keyboard::Key> TakeKey(std::string& bytes, bool& broken) {
    if (bytes.empty()) return std::nullopt;
    if (bytes[0] != kKeyTag) {
        broken = true;
        return std::nullopt;
    }
    if (bytes.size() < kKeyMessage) return std::nullopt;
    // Shift bits outside kShiftKeys are dropped, whatever the viewer sent.
    pc::keyboard::Key key{uint8_t(bytes[1]), uint8_t(bytes[2]), uint8_t(uint8_t(bytes[3]) & pc::keyboard::kShiftKeys)};
    bytes.erase(0, kKeyMessage);
    return key;
}

}  // namespace host::monitor
