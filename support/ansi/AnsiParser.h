#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The door's DOS ANSI taken apart, knowing nothing of a screen: plain text,
// the three controls that act in text, and ESC "[" sequences with up to five
// parameters and a final character, each handed to callbacks as it completes.
// A sequence cut between two feeds is completed by the next.
namespace support::ansi {

inline constexpr char kEscape = 0x1B;
inline constexpr char kLineFeed = 0x0A;
inline constexpr char kFormFeed = 0x0C;
inline constexpr char kBell = 0x07;

inline constexpr int kParameterCount = 5;
inline constexpr int kDigitLimit = 5;            // a parameter's further digits are dropped
inline constexpr int kLargestParameter = 32767;  // values are signed 16-bit

struct Parameter {
    int value = 0;   // its digits read, at most kLargestParameter
    int digits = 0;  // at most kDigitLimit
    // No digit came: the command's default applies.
    bool Empty() const { return digits == 0; }
};

// ESC "[", parameters, final. Parameters after the last one given are empty.
struct ControlSequence {
    std::span<const Parameter, kParameterCount> parameters;
    int count;   // parameters given, the empty ones between ";" included
    char final;  // any character but a digit, ";", "=" and "?"
    // The sequence after its ESC, its first ten characters, for a drawer
    // that shows a sequence it does not carry out as text.
    std::string_view text;
};

// What the parser hands its pieces to: any type with these three, called
// directly, so that a drawer costs no more than the parser calling it itself.
//   Print(text): characters to write as they are: a run of text (CR, BS and
//     every other control but LF, FF and BEL with it), or an ESC's sequence
//     that proved malformed, without its ESC;
//   Control(ch): LF, FF or BEL in text;
//   Sequence(sequence): a whole ESC "[" sequence.
template <typename T>
concept AnsiCallbacks = requires(T& callbacks, std::string_view text, char control, const ControlSequence& sequence) {
    callbacks.Print(text);
    callbacks.Control(control);
    callbacks.Sequence(sequence);
};

class AnsiParser {
public:
    template <AnsiCallbacks Callbacks>
    void Feed(std::string_view text, Callbacks& callbacks);
    // Plain text again; a sequence in progress is dropped unseen.
    void Reset() {
        state_ = State::Text;
        pendingLength_ = 0;
        index_ = 0;
        parameters_ = {};
    }

private:
    enum class State : uint8_t {
        Text,        // ordinary text
        Escape,      // after ESC
        Introducer,  // after ESC "["
        Separator,   // after a ";"
        Digits,      // inside a parameter's digits
    };
    static constexpr size_t kPendingLimit = 10;

    template <AnsiCallbacks Callbacks>
    size_t FeedText(std::string_view text, size_t at, Callbacks& callbacks);
    // A sequence's bytes are read inside the feed's own loop, so that a byte
    // costs no call.
    template <AnsiCallbacks Callbacks>
    [[gnu::always_inline]] void FeedSequence(char ch, Callbacks& callbacks);
    template <AnsiCallbacks Callbacks>
    [[gnu::always_inline]] void FeedParameter(char ch, Callbacks& callbacks);
    template <AnsiCallbacks Callbacks>
    void Abandon(Callbacks& callbacks);
    std::string_view Pending() const { return {pending_.data(), pendingLength_}; }

    std::array<char, kPendingLimit> pending_{};
    size_t pendingLength_ = 0;
    std::array<Parameter, kParameterCount> parameters_{};
    int index_ = 0;  // the parameter now being read, 0-based
    State state_ = State::Text;
};

// Bytes that end a run of plain text.
inline constexpr std::array<bool, 256> kTextStops = [] {
    std::array<bool, 256> stops{};
    for (char ch : {kEscape, kLineFeed, kFormFeed, kBell}) stops[static_cast<unsigned char>(ch)] = true;
    return stops;
}();

template <AnsiCallbacks Callbacks>
void AnsiParser::Feed(std::string_view text, Callbacks& callbacks) {
    size_t at = 0;
    while (at < text.size()) {
        if (state_ == State::Text) {
            at = FeedText(text, at, callbacks);
        } else {
            FeedSequence(text[at++], callbacks);
        }
    }
}

// Plain text from position at: the run up to the next control is printed in
// one piece. Returns the position after what was used.
template <AnsiCallbacks Callbacks>
size_t AnsiParser::FeedText(std::string_view text, size_t at, Callbacks& callbacks) {
    size_t end = at;
    while (end < text.size() && !kTextStops[static_cast<unsigned char>(text[end])]) ++end;
    if (end > at) callbacks.Print(text.substr(at, end - at));
    if (end == text.size()) return end;
    if (text[end] == kEscape) {
        state_ = State::Escape;
    } else {
        callbacks.Control(text[end]);
    }
    return end + 1;
}

template <AnsiCallbacks Callbacks>
inline void AnsiParser::FeedSequence(char ch, Callbacks& callbacks) {
    if (pendingLength_ < kPendingLimit) pending_[pendingLength_++] = ch;
    if (state_ != State::Escape) {
        FeedParameter(ch, callbacks);
        return;
    }
    if (ch == '[') {
        state_ = State::Introducer;
        return;
    }
    Abandon(callbacks);  // the ESC itself is dropped; what followed it shows as text
}

template <AnsiCallbacks Callbacks>
inline void AnsiParser::FeedParameter(char ch, Callbacks& callbacks) {
    Parameter& parameter = parameters_[index_];
    if (ch >= '0' && ch <= '9') {
        if (parameter.digits < kDigitLimit) {
            // Four digits stay below the limit, so only a fifth is cut.
            parameter.value = std::min(parameter.value * 10 + (ch - '0'), kLargestParameter);
            ++parameter.digits;
        }
        state_ = State::Digits;
        return;
    }
    if (ch == '=' || ch == '?') return;  // private-mode markers say nothing to us
    if (ch == ';') {
        if (state_ == State::Separator || index_ + 1 >= kParameterCount) {
            Abandon(callbacks);
            return;
        }
        state_ = State::Separator;
        ++index_;
        return;
    }
    callbacks.Sequence(ControlSequence{parameters_, index_ + 1, ch, Pending()});
    Reset();
}

template <AnsiCallbacks Callbacks>
void AnsiParser::Abandon(Callbacks& callbacks) {
    callbacks.Print(Pending());
    Reset();
}

}  // namespace support::ansi
