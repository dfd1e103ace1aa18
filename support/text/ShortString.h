#pragma once
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace support {

// A text with a maximum length, as the door's strings are declared: every
// assignment and every append cuts at the maximum, so no operation can build a
// text longer than its field holds. Bytes are CP437.
template <size_t Max>
class ShortString {
public:
    static constexpr size_t kMax = Max;

    ShortString() = default;
    ShortString(std::string_view text) : text_(text.substr(0, Max)) {}
    ShortString(const char* text) : ShortString(std::string_view(text)) {}
    ShortString(const std::string& text) : ShortString(std::string_view(text)) {}
    template <size_t Other>
    ShortString(const ShortString<Other>& other) : ShortString(other.View()) {}

    ShortString& operator+=(std::string_view text) {
        text_.append(text.substr(0, Max - text_.size()));
        return *this;
    }
    ShortString& operator+=(char ch) {
        if (text_.size() < Max) text_.push_back(ch);
        return *this;
    }

    // Replaces count characters at position with the text; what would grow past
    // the maximum is lost from the end.
    void Replace(size_t position, size_t count, std::string_view with) {
        text_.replace(position, count, with);
        if (text_.size() > Max) text_.resize(Max);
    }
    void Erase(size_t position, size_t count = std::string::npos) { text_.erase(position, count); }
    void Resize(size_t length, char fill = ' ') { text_.resize(length < Max ? length : Max, fill); }

    const std::string& Str() const { return text_; }
    std::string_view View() const { return text_; }
    operator std::string_view() const { return text_; }
    size_t Size() const { return text_.size(); }
    bool Empty() const { return text_.empty(); }
    char operator[](size_t index) const { return text_[index]; }
    size_t Find(std::string_view what, size_t from = 0) const { return text_.find(what, from); }
    size_t Find(char what, size_t from = 0) const { return text_.find(what, from); }

    friend bool operator==(const ShortString& a, std::string_view b) { return a.View() == b; }
    friend std::ostream& operator<<(std::ostream& out, const ShortString& text) { return out << text.text_; }

private:
    std::string text_;
};

// The door's general text: at most 255 characters.
using Text = ShortString<255>;

}  // namespace support
