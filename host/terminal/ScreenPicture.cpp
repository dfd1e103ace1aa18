/*
 * Copies the PC's video state into a ScreenPicture that stands on its own, so painting need not
 * ask the video device again. The size is read before the cursor test and the cell vector, because
 * both depend on it.
 */
#include "host/terminal/ScreenPicture.h"

#include "pc/devices/video/Video.h"

namespace host {

ScreenPicture CapturePicture() {
    ScreenPicture picture;
    picture.mode = pc::video::Mode();
    picture.rows = pc::video::Rows();
    picture.columns = pc::video::Columns();
    picture.cursorRow = pc::video::CursorRow();
    picture.cursorColumn = pc::video::CursorColumn();
    bool inside = picture.cursorRow < picture.rows && picture.cursorColumn < picture.columns;
    // A tall cursor (a block) shows as the terminal's very visible cursor.
    bool tall = pc::video::CursorEndLine() - pc::video::CursorStartLine() >= pc::video::CharacterHeight() / 2;
    picture.cursor = !inside || !pc::video::CursorVisible() ? CursorShape::Hidden
                     : tall                            ? CursorShape::Block
                                                       : CursorShape::Line;
    picture.monochrome = pc::video::IsMonochrome() ? Monochrome::Yes : Monochrome::No;
    picture.cells.resize(size_t(picture.rows * picture.columns));
    for (int row = 0; row < picture.rows; ++row)
        for (int column = 0; column < picture.columns; ++column)
            picture.cells[size_t(row * picture.columns + column)] = pc::video::Cell(row, column);
    return picture;
}

}  // namespace host
