/*
 * Builds the text lines of a terminal recording and returns them; writing them out in order,
 * header first, is up to the caller. Each line ends in a newline.
 */
#include "host/record/Asciicast.h"

#include <cstdio>

namespace host::record {
namespace {

void AppendJsonString(std::string_view text, std::string& out) {
    out.push_back('"');
    for (char c : text) {
        // Unsigned, so UTF-8 bytes from 80h up are not taken for control codes and pass unchanged.
        auto byte = uint8_t(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

}  // namespace

std::string AsciicastHeader(int width, int height, int64_t unixSeconds) {
    return "{\"version\": 2, \"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
           ", \"timestamp\": " + std::to_string(unixSeconds) + "}\n";
}

std::string AsciicastEvent(uint64_t sinceStartUs, EventKind kind, std::string_view utf8) {
    char seconds[32];
    // The fraction is padded to six digits: 1000042 microseconds must read 1.000042, not 1.42.
    // Integer arithmetic keeps long recordings exact.
    std::snprintf(seconds, sizeof seconds, "%llu.%06llu", static_cast<unsigned long long>(sinceStartUs / 1'000'000),
                  static_cast<unsigned long long>(sinceStartUs % 1'000'000));
    std::string event = "[";
    event += seconds;
    event += ", \"";
    event.push_back(char(kind));
    event += "\", ";
    AppendJsonString(utf8, event);
    event += "]\n";
    return event;
}

}  // namespace host::record
