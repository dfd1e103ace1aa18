#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "host/terminal/ScreenPicture.h"

// The screen of a node's door as the sysop's viewer gets it: a connection to
// the door's monitor socket, which sends a viewer the whole picture at once.
namespace board {

using PictureTaken = std::function<void(std::optional<host::ScreenPicture>)>;

// `done` gets the picture, or none when nothing listens there, the path is no
// socket's, or no whole picture came within the limit or its size; it is
// called once, on the executor.
void FetchPicture(const boost::asio::any_io_executor& executor, const std::string& monitor,
                  std::chrono::milliseconds limit, PictureTaken done);

}  // namespace board
