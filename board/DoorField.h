#pragma once
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "host/terminal/ScreenPicture.h"

// Which form field a caller is in, as the door's own screen shows it: the
// board knows nothing of the door's form, so it asks the door's monitor
// socket for the picture a viewer gets and reads the cursor's row.
namespace board {

inline constexpr const char* kNoField = "-";

// The prompt before the bracket the cursor stands in ("Handle" for
// "Handle: [Joe" with the cursor after Joe), in UTF-8; kNoField when the
// cursor stands in no bracket that a prompt ending in ':' opens.
std::string FieldAtCursor(const host::ScreenPicture& picture);

// Connects to the door's monitor socket, takes the first picture and names the
// field; "" when no picture came whole within the time. `done` is called once,
// on the loop.
void ReadDoorField(boost::asio::io_context& io, const std::filesystem::path& monitor,
                   std::chrono::milliseconds patience, std::function<void(std::string)> done);

}  // namespace board
