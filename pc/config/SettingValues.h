#pragma once
#include <initializer_list>
#include <string>
#include <utility>

// How the settings tables read their values: words in any case, whole numbers
// in a range, one word of a list.
namespace pc {

std::string Upper(std::string text);

// Digits only, at most nine of them, up to maximum.
bool ParseUnsigned(const std::string& text, unsigned long maximum, unsigned long& value);

// One of the choices' names in any case, or what the value is not.
template <typename Value>
std::string Choose(const std::string& value, Value& into, std::initializer_list<std::pair<const char*, Value>> choices) {
    std::string upper = Upper(value);
    std::string names;
    for (const auto& [name, choice] : choices) {
        if (upper == name) {
            into = choice;
            return "";
        }
        names += names.empty() ? name : std::string(", ") + name;
    }
    return "'" + upper + "' is not one of " + names;
}

// "on" or "off", in any case.
std::string OnOrOff(const std::string& value, bool& into);

}  // namespace pc
