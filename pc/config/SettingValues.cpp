#include "pc/config/SettingValues.h"

#include <algorithm>
#include <cctype>

namespace pc {
namespace {

constexpr unsigned kLongestNumber = 9;

}  // namespace

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

bool ParseUnsigned(const std::string& text, unsigned long maximum, unsigned long& value) {
    if (text.empty() || text.size() > kLongestNumber ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    value = std::stoul(text);
    return value <= maximum;
}

std::string OnOrOff(const std::string& value, bool& into) { return Choose(value, into, {{"ON", true}, {"OFF", false}}); }

}  // namespace pc
