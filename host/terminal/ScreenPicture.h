#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One picture of the PC's text screen: what the sysop's terminal and an
// attached viewer draw. Cells as in video memory: character low, attribute high.
namespace host {

enum class CursorShape : uint8_t { Hidden = 0, Line = 1, Block = 2 };
enum class Monochrome : uint8_t { No = 0, Yes = 1 };

struct ScreenPicture {
    uint8_t mode = 0;
    int rows = 0, columns = 0;
    int cursorRow = 0, cursorColumn = 0;
    CursorShape cursor = CursorShape::Hidden;
    Monochrome monochrome = Monochrome::No;
    std::vector<uint16_t> cells;  // rows x columns, row by row

    uint16_t Cell(int row, int column) const { return cells[size_t(row * columns + column)]; }
    bool operator==(const ScreenPicture&) const = default;
};

// The PC's screen as it is now.
ScreenPicture CapturePicture();

}  // namespace host
