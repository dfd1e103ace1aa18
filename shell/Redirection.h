#pragma once
#include <array>
#include <string>

// Redirection of standard input, output and error read out of a command line.
namespace shell {

enum class Stream { Input = 0, Output = 1, Error = 2 };

// A file name per stream; empty when the stream is not redirected. An output
// name that begins with ">" means "append".
using Redirection = std::array<std::string, 3>;

// Reads the redirections from start (a "<" or ">") to the end and cuts the
// parameters just before start (whatever follows the last one is dropped). False for a malformed redirection, with the
// parameters left as they were.
bool ParseRedirection(std::string& parameters, size_t start, Redirection& redirection);

}  // namespace shell
