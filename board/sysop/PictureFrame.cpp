/*
 * Builds the page's frame by encoding the picture without its cells for the header, then appending
 * each cell's high byte, then each low byte as one to three UTF-8 bytes.
 */
#include "board/sysop/PictureFrame.h"

#include "host/monitor/MonitorProtocol.h"
#include "host/terminal/Cp437.h"

namespace board::sysop {

std::string PictureFrame(const host::ScreenPicture& picture) {
    host::ScreenPicture header = picture;
    header.cells.clear();
    std::string frame = host::monitor::EncodePicture(header);
    frame.reserve(frame.size() + picture.cells.size() * 4);
    for (uint16_t cell : picture.cells) frame += char(cell >> 8);
    for (uint16_t cell : picture.cells) frame += host::Cp437ToUtf8(uint8_t(cell));
    return frame;
}

}  // namespace board::sysop
