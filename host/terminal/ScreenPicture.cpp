#include "host/terminal/ScreenPicture.h"

#include "pc/devices/video/Video.h"

namespace pc::host {

ScreenPicture CapturePicture() {
    ScreenPicture picture;
    picture.mode = video::Mode();
    picture.rows = video::Rows();
    picture.columns = video::Columns();
    picture.cursorRow = video::CursorRow();
    picture.cursorColumn = video::CursorColumn();
    bool inside = picture.cursorRow < picture.rows && picture.cursorColumn < picture.columns;
    // A tall cursor (a block) shows as the terminal's very visible cursor.
    bool tall = video::CursorEndLine() - video::CursorStartLine() >= video::CharacterHeight() / 2;
    picture.cursor = !inside || !video::CursorVisible() ? CursorShape::Hidden
                     : tall                            ? CursorShape::Block
                                                       : CursorShape::Line;
    picture.monochrome = video::IsMonochrome() ? Monochrome::Yes : Monochrome::No;
    picture.cells.resize(size_t(picture.rows * picture.columns));
    for (int row = 0; row < picture.rows; ++row)
        for (int column = 0; column < picture.columns; ++column)
            picture.cells[size_t(row * picture.columns + column)] = video::Cell(row, column);
    return picture;
}

}  // namespace pc::host
