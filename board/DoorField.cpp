#include "board/DoorField.h"

#include "board/MonitorPicture.h"
#include "host/terminal/Cp437.h"

namespace board {
namespace {

namespace asio = boost::asio;

uint8_t Character(uint16_t cell) { return uint8_t(cell & 0xFF); }
uint8_t Attribute(uint16_t cell) { return uint8_t(cell >> 8); }

// A closing bracket drawn as the opening one was ends the field; one the
// caller typed has the typing colour and does not.
bool ClosedBefore(const host::ScreenPicture& picture, int row, int open, int cursor) {
    uint16_t opening = picture.Cell(row, open);
    for (int column = open + 1; column < cursor; ++column) {
        uint16_t cell = picture.Cell(row, column);
        if (Character(cell) == ']' && Attribute(cell) == Attribute(opening)) return true;
    }
    return false;
}

std::string PromptText(const host::ScreenPicture& picture, int row, int first, int end) {
    while (first < end && Character(picture.Cell(row, first)) == ' ') ++first;
    while (end > first && Character(picture.Cell(row, end - 1)) == ' ') --end;
    std::string text;
    for (int column = first; column < end; ++column) text += host::Cp437ToUtf8(Character(picture.Cell(row, column)));
    return text;
}

}  // namespace

std::string FieldAtCursor(const host::ScreenPicture& picture) {
    int row = picture.cursorRow;
    int cursor = std::min(picture.cursorColumn, picture.columns);
    if (row < 0 || row >= picture.rows || cursor < 0 || picture.cells.size() < size_t(picture.rows * picture.columns))
        return kNoField;
    for (int open = cursor - 1; open > 0; --open) {
        if (Character(picture.Cell(row, open)) != '[') continue;
        int colon = open - 1;
        while (colon > 0 && Character(picture.Cell(row, colon)) == ' ') --colon;
        if (Character(picture.Cell(row, colon)) != ':') continue;
        if (ClosedBefore(picture, row, open, cursor)) return kNoField;
        int first = colon;
        while (first > 0 && Character(picture.Cell(row, first - 1)) != ']') --first;
        std::string prompt = PromptText(picture, row, first, colon);
        return prompt.empty() ? kNoField : prompt;
    }
    return kNoField;
}

void ReadDoorField(asio::io_context& io, const std::filesystem::path& monitor, std::chrono::milliseconds patience,
                   std::function<void(std::string)> done) {
    FetchPicture(io.get_executor(), monitor.string(), patience,
                 [done = std::move(done)](std::optional<host::ScreenPicture> picture) {
                     done(picture ? FieldAtCursor(*picture) : "");
                 });
}

}  // namespace board
