#include "host/line/TerminalTypes.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace host::line {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = char(std::tolower((unsigned char)c));
    return lower;
}

// Terminals that draw CP437 as the PC does. "ansi" alone is the name DOS-era
// and BBS terminals give; a Unix "ansi" terminfo entry is rarely what a
// caller runs today.
constexpr std::string_view kCp437Terminals[] = {"syncterm", "netrunner", "ansi-bbs", "ansi", "pcansi", "cterm",
                                                "qodem", "mtelnet", "magiterm", "ansi.sys"};
// Terminal types that only UTF-8 terminals give: the 256-colour and
// direct-colour entries of today's emulators, and emulators by name.
constexpr std::string_view kUtf8Marks[] = {"256color", "truecolor", "-direct", "kitty", "alacritty", "foot",
                                           "wezterm", "tmux", "rxvt-unicode", "mintty", "contour", "ghostty"};

}  // namespace

std::optional<Charset> CharsetOfTerminal(std::string_view type) {
    std::string name = Lower(type);
    if (std::find(std::begin(kCp437Terminals), std::end(kCp437Terminals), name) != std::end(kCp437Terminals))
        return Charset::Cp437;
    for (std::string_view mark : kUtf8Marks)
        if (name.find(mark) != std::string::npos) return Charset::Utf8;
    return std::nullopt;
}

bool NamesUtf8(std::string_view locale) {
    std::string name = Lower(locale);
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

}  // namespace host::line
