#include "host/line/VtCarryOver.h"

#include <algorithm>

namespace host::line {
namespace {

constexpr uint8_t kBell = 0x07, kBackspace = 0x08, kLineFeed = 0x0A, kFormFeed = 0x0C, kReturn = 0x0D;
constexpr uint8_t kEscape = 0x1B, kNul = 0x00;
constexpr const char* kClearAndHome = "\x1B[2J\x1B[H";
constexpr int kEraseWhole = 2;
constexpr int kLargestNumber = 9999;
// SGR numbers the PC shows otherwise: underline is bright on a colour
// screen, concealed is black on black; a reset is light grey on black there
// whatever the terminal's own default colours are.
constexpr const char* kReset = "0;37;40";
constexpr const char* kUnderlineAsBright = "1";
constexpr const char* kConcealed = "30;40";

bool IsFinal(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

std::string Csi(const std::string& parameters, char final) { return "\x1B[" + parameters + final; }

}  // namespace

void VtCarryOver::Carry(uint8_t byte, std::string& out) {
    switch (parse_) {
        case Parse::Text: Text(byte, out); return;
        case Parse::Escape:
            parse_ = byte == '[' ? Parse::Csi : Parse::Text;
            parameters_.clear();
            // DOS drops an ESC that starts no control sequence; the character shows.
            if (parse_ == Parse::Text) Text(byte, out);
            return;
        case Parse::Csi:
            if (!IsFinal(byte)) {
                parameters_.push_back(char(byte));
                return;
            }
            parse_ = Parse::Text;
            Control(byte, out);
            return;
    }
}

void VtCarryOver::Text(uint8_t byte, std::string& out) {
    switch (byte) {
        case kEscape: parse_ = Parse::Escape; return;
        case kFormFeed:
            out += kClearAndHome;
            column_ = row_ = 1;
            return;
        case kReturn: column_ = 1; break;
        case kBackspace: column_ = std::max(1, column_ - 1); break;
        case kLineFeed: LineFeed(out); return;
        case kBell: case kNul: break;
        default: Glyph(byte, out); return;
    }
    out.push_back(char(byte));
}

void VtCarryOver::Glyph(uint8_t byte, std::string& out) {
    out.push_back(char(byte));
    if (column_ < kScreenColumns) {
        ++column_;
        return;
    }
    // DOS wraps now; the terminal would wait for the next glyph.
    out.push_back('\r');
    column_ = 1;
    LineFeed(out);
}

// A row scrolled in at the bottom is black on the PC; a VT terminal fills it
// with the background in use.
void VtCarryOver::LineFeed(std::string& out) {
    bool scrolls = row_ == kScreenRows;
    row_ = std::min(row_ + 1, kScreenRows);
    if (!scrolls || background_ == kBlackBackground) {
        out.push_back(char(kLineFeed));
        return;
    }
    out += Csi(std::to_string(kBlackBackground), 'm');
    out.push_back(char(kLineFeed));
    out += Csi(std::to_string(background_), 'm');
}

void VtCarryOver::Control(uint8_t final, std::string& out) {
    std::vector<int> numbers = Numbers();
    auto number = [&](size_t index, int fallback) {
        return index < numbers.size() && numbers[index] > 0 ? numbers[index] : fallback;
    };
    bool leftOut = numbers.empty() || numbers[0] < 0;
    switch (final) {
        case 'H': case 'f':
            column_ = std::clamp(number(1, 1), 1, kScreenColumns);
            row_ = std::clamp(number(0, 1), 1, kScreenRows);
            break;
        case 'A': row_ = std::max(1, row_ - number(0, 1)); break;
        case 'D': column_ = std::max(1, column_ - number(0, 1)); break;
        case 'B':  // past the edge DOS leaves the cursor where it is
            if (row_ + number(0, 1) > kScreenRows) return;
            row_ += number(0, 1);
            break;
        case 'C':
            if (column_ + number(0, 1) > kScreenColumns) return;
            column_ += number(0, 1);
            break;
        case 'J':
            if (!leftOut && numbers[0] != kEraseWhole) break;
            out += kClearAndHome;  // ED 2 homes the cursor on DOS, and a bare ESC[J is ED 2 there
            column_ = row_ = 1;
            return;
        case 'K':
            if (leftOut) {
                out += Csi(std::to_string(kEraseWhole), 'K');
                return;
            }
            break;
        case 's':
            savedColumn_ = column_;
            savedRow_ = row_;
            return;
        case 'u': MoveTo(savedColumn_, savedRow_, out); return;
        case 'm': Rendition(out); return;
        default: break;
    }
    out += Csi(parameters_, char(final));
}

// SGR rewritten number by number where the PC shows it otherwise.
void VtCarryOver::Rendition(std::string& out) {
    std::vector<int> numbers = Numbers();
    if (numbers.empty()) numbers.push_back(0);
    std::string rewritten;
    for (int value : numbers) {
        if (!rewritten.empty()) rewritten.push_back(';');
        if (value <= 0) {
            rewritten += kReset;
            background_ = kBlackBackground;
        } else if (value == 4) {
            rewritten += kUnderlineAsBright;
        } else if (value == 8) {
            rewritten += kConcealed;
            background_ = kBlackBackground;
        } else {
            if (value >= 40 && value <= 47) background_ = value;
            rewritten += std::to_string(value);
        }
    }
    out += Csi(rewritten, 'm');
}

void VtCarryOver::MoveTo(int column, int row, std::string& out) {
    column_ = column;
    row_ = row;
    out += Csi(std::to_string(row) + ";" + std::to_string(column), 'H');
}

std::vector<int> VtCarryOver::Numbers() const {
    std::vector<int> numbers;
    if (parameters_.empty()) return numbers;
    int value = -1;
    for (char c : parameters_) {
        if (c == ';') {
            numbers.push_back(value);
            value = -1;
        } else if (c >= '0' && c <= '9') {
            value = std::min(std::max(value, 0) * 10 + (c - '0'), kLargestNumber);
        }
    }
    numbers.push_back(value);
    return numbers;
}

}  // namespace host::line
