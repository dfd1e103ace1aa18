#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/terminal/ScreenPicture.h"
#include "pc/devices/keyboard/Keyboard.h"

// What a door's monitor socket and an attached viewer say to each other.
// The door sends whole pictures: 'P', mode, rows, columns, cursor row, cursor
// column, cursor shape, monochrome, then rows x columns cells of two bytes
// (character, attribute). The viewer sends keys: 'K', ASCII, scan code, shift flags.
namespace host::monitor {

inline constexpr char kPictureTag = 'P';
inline constexpr char kKeyTag = 'K';
inline constexpr size_t kPictureHeader = 8;
inline constexpr size_t kKeyMessage = 4;

std::string EncodePicture(const ScreenPicture& picture);
// The picture at the start of bytes, taken off them; none while it is not whole.
// A message that is no picture leaves bytes as they are and sets broken.
std::optional<ScreenPicture> TakePicture(std::string& bytes, bool& broken);

std::string EncodeKey(const pc::keyboard::Key& key);
std::optional<pc::keyboard::Key> TakeKey(std::string& bytes, bool& broken);

}  // namespace host::monitor
