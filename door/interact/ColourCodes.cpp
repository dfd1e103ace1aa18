#include "door/interact/ColourCodes.h"

#include <optional>
#include <string>
#include <string_view>

#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "support/ansi/AnsiColours.h"

namespace door {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kPipe = '|';
constexpr char kAt = '@';

constexpr int kBlinkingColourBase = 128;
constexpr int kFirstBlinkCode = 20;
constexpr int kFirstBackgroundCode = 40;
constexpr int kFirstPipeColourCode = 51;

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

int HexValue(char ch) {
    if (IsDigit(ch)) return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

std::string PipeColour(size_t entry) { return Caller().BoardConfig.Get(boardconfig::kPipeColours[entry]); }

std::string PipeCodeText(int code) {
    using support::ansi::AnsiBackground;
    using support::ansi::AnsiForeground;
    if (code <= 15) return AnsiForeground(uint8_t(code)) + "m";
    if (code >= kFirstBlinkCode && code <= kFirstBlinkCode + 15)
        return AnsiForeground(uint8_t(code - kFirstBlinkCode + kBlinkingColourBase)) + "m";
    if (code >= kFirstBackgroundCode && code <= kFirstBackgroundCode + 7)
        return AnsiBackground(uint8_t(code - kFirstBackgroundCode)) + "m";
    if (code >= kFirstPipeColourCode && code <= kFirstPipeColourCode + 3)
        return PipeColour(size_t(code - kFirstPipeColourCode));
    return "";
}

char AnsiDigit(int pcColour) { return support::ansi::kAnsiColourDigits[size_t(pcColour % 8)]; }

// b selects the background (0 none, 1-7 PC colours, 8 blinking, 9 the specials),
// h the PC foreground colour.
std::string AtXCodeText(int b, int h) {
    const std::string csi{kEsc, '['};
    const char f = AnsiDigit(h);
    if (b == 9) {
        if (h == 0) return csi + "00m";
        if (h <= 4) return PipeColour(size_t(h - 1));
        return "";
    }
    if (b == 0) return csi + "0m" + csi + (h < 8 ? "0;3" : "1;3") + f + "m";
    if (b == 8) {
        if (h == 8) return csi + "1;30m" + csi + "5m";
        return csi + "0;3" + f + "m" + csi + "5m";
    }
    const char g = AnsiDigit(b);
    if (h < 8) return csi + "0;3" + f + ";4" + g + "m";
    if (h < 15) return csi + "1;3" + f + ";4" + g + "m";
    return csi + "0;1;4" + g + "m";
}

// recognise gives the text of the codeLength characters after a marker, or
// nothing when they form no code; only characters inside the text count.
template <class Recognise>
void ExpandCodes(support::Text& text, char marker, size_t codeLength, Recognise recognise) {
    std::string_view rest = text;
    support::Text result;
    for (size_t at = rest.find(marker); at != std::string_view::npos; at = rest.find(marker)) {
        result += rest.substr(0, at);
        std::string_view code = rest.substr(at + 1, codeLength);
        std::optional<std::string> replacement;
        if (code.size() == codeLength) replacement = recognise(code);
        if (replacement) {
            if (Options().Ansi) result += *replacement;
            rest.remove_prefix(at + 1 + codeLength);
            continue;
        }
        result += marker;
        rest.remove_prefix(at + 1);
    }
    result += rest;
    text = result;
}

// Constant-initialised like the door's options: every write reads these.
constinit ExpansionSwitches switches;

}  // namespace

ExpansionSwitches& Expansions() { return switches; }

void ResetExpansionSwitches() { switches = ExpansionSwitches{}; }

void ExpandPipeCodes(support::Text& text) {
    ExpandCodes(text, kPipe, 2, [](std::string_view code) -> std::optional<std::string> {
        if (code[0] < '0' || code[0] > '5' || !IsDigit(code[1])) return std::nullopt;
        return PipeCodeText((code[0] - '0') * 10 + (code[1] - '0'));
    });
}

void ExpandAtXCodes(support::Text& text) {
    ExpandCodes(text, kAt, 3, [](std::string_view code) -> std::optional<std::string> {
        if ((code[0] != 'X' && code[0] != 'x') || !IsDigit(code[1]) || HexValue(code[2]) < 0) return std::nullopt;
        return AtXCodeText(code[1] - '0', HexValue(code[2]));
    });
}

}  // namespace door
