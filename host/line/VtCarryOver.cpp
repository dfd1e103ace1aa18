#include "host/line/VtCarryOver.h"

#include <algorithm>
#include <cctype>

namespace pc::line {
namespace {

constexpr uint8_t kBell = 0x07, kBackspace = 0x08, kLineFeed = 0x0A, kFormFeed = 0x0C, kReturn = 0x0D;
constexpr uint8_t kEscape = 0x1B, kNul = 0x00;
constexpr const char* kHome = "\x1B[H";
constexpr const char* kClearAndHome = "\x1B[2J\x1B[H";
constexpr const char* kNextRow = "\r\n";
constexpr int kClearWholeScreen = 2;

bool IsFinal(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

void VtCarryOver::Carry(uint8_t byte, std::string& out) {
    switch (parse_) {
        case Parse::Text: Text(byte, out); return;
        case Parse::Escape:
            out.push_back(char(byte));
            parse_ = byte == '[' ? Parse::Csi : Parse::Text;
            parameters_.clear();
            return;
        case Parse::Csi:
            out.push_back(char(byte));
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
        case kEscape: parse_ = Parse::Escape; break;
        case kFormFeed:
            out += kClearAndHome;
            column_ = 1;
            return;
        case kReturn: column_ = 1; break;
        case kBackspace: column_ = std::max(1, column_ - 1); break;
        case kLineFeed: case kBell: case kNul: break;
        default:
            out.push_back(char(byte));
            if (column_ < kScreenColumns) {
                ++column_;
            } else {
                out += kNextRow;  // DOS wraps now; the terminal would wait for the next glyph
                column_ = 1;
            }
            return;
    }
    out.push_back(char(byte));
}

void VtCarryOver::Control(uint8_t final, std::string& out) {
    switch (final) {
        case 'H': case 'f': column_ = std::clamp(Parameter(1, 1), 1, kScreenColumns); return;
        case 'C': column_ = std::min(kScreenColumns, column_ + std::max(1, Parameter(0, 1))); return;
        case 'D': column_ = std::max(1, column_ - std::max(1, Parameter(0, 1))); return;
        case 's': savedColumn_ = column_; return;
        case 'u': column_ = savedColumn_; return;
        case 'J':
            if (Parameter(0, 0) != kClearWholeScreen) return;
            out += kHome;
            column_ = 1;
            return;
        default: return;
    }
}

// The INDEXth number of the sequence's parameters; FALLBACK where it is left out.
int VtCarryOver::Parameter(size_t index, int fallback) const {
    size_t start = 0;
    for (size_t skipped = 0; skipped < index; ++skipped) {
        start = parameters_.find(';', start);
        if (start == std::string::npos) return fallback;
        ++start;
    }
    int value = 0;
    bool any = false;
    for (size_t at = start; at < parameters_.size() && std::isdigit(uint8_t(parameters_[at])); ++at) {
        value = std::min(value * 10 + (parameters_[at] - '0'), 9999);
        any = true;
    }
    return any && value > 0 ? value : fallback;
}

}  // namespace pc::line
