#include "door/interact/Chat.h"

#include <string>

#include "door/core/CallerRecord.h"
#include "door/core/DoorOutput.h"
#include "door/interact/FileDisplay.h"
#include "door/interact/KeyCodes.h"
#include "door/interact/KeyInput.h"

namespace door {
namespace {

constexpr char kEraseLeft[] = "\x1b[1D ";  // the key's own backspace then steps back over the space

std::string DisplayFile(const char* name) { return Caller().BoardConfig.Get(boardconfig::kDisplayPath) + name; }

std::string ColourOfWriter() {
    const BoardConfig& board = Caller().BoardConfig;
    return board.Get(LastKeyRemote() ? boardconfig::kChatColourCaller : boardconfig::kChatColourSysop);
}

}  // namespace

void Chat(uint8_t& key) {
    ShowFile(DisplayFile("CHATSTART"), MorePrompts::No);
    do {
        key = GetKey();
        if (key == keys::kBackspace) DoorWrite(kEraseLeft);
        if (key == keys::kEnter) DoorNewLine();
        // The Esc that ends the chat is echoed like any other key.
        DoorWrite(ColourOfWriter() + char(key));
    } while (key != keys::kEsc);
    ShowFile(DisplayFile("CHATEND"), MorePrompts::No);
}

}  // namespace door
