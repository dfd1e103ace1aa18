#include "support/ansi/AnsiParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using support::ansi::AnsiParser;
using support::ansi::ControlSequence;

// Every callback as one line of text; adjacent prints joined, since where a
// run of text is cut depends only on where the feeds were cut.
class Recorder {
public:
    void Print(std::string_view text) {
        if (events.empty() || events.back().rfind("print ", 0) != 0) events.push_back("print ");
        events.back() += text;
    }
    void Control(char control) { events.push_back("control " + std::to_string(int(control))); }
    void Sequence(const ControlSequence& sequence) {
        std::string event = "csi " + std::string(1, sequence.final) + " count " + std::to_string(sequence.count);
        for (const auto& parameter : sequence.parameters)
            event += parameter.Empty() ? " -" : " " + std::to_string(parameter.value);
        events.push_back(event + " text " + std::string(sequence.text));
    }
    std::vector<std::string> events;
};

std::vector<std::string> Parsed(const std::vector<std::string_view>& feeds) {
    AnsiParser parser;
    Recorder recorder;
    for (std::string_view feed : feeds) parser.Feed(feed, recorder);
    return recorder.events;
}

const std::string kEsc = "\x1b";

TEST(AnsiParser, HandsEachPieceOverAsItCompletes) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"text with CR and BS, then the three controls", "a\rb\bc\n\f\a",
         {"print a\rb\bc", "control 10", "control 12", "control 7"}},
        {"CUP", kEsc + "[12;40H", {"csi H count 2 12 40 - - - text [12;40H"}},
        {"no parameter", kEsc + "[m", {"csi m count 1 - - - - - text [m"}},
        {"a trailing ;", kEsc + "[1;m", {"csi m count 2 1 - - - - text [1;m"}},
        {"five parameters", kEsc + "[1;2;3;4;5m", {"csi m count 5 1 2 3 4 5 text [1;2;3;4;5"}},
        {"private markers skipped", kEsc + "[?7h" + kEsc + "[=3h",
         {"csi h count 1 7 - - - - text [?7h", "csi h count 1 3 - - - - text [=3h"}},
        {"a sixth digit dropped", kEsc + "[123456m", {"csi m count 1 12345 - - - - text [123456m"}},
        {"a value past 16 bits held at its largest", kEsc + "[99999C", {"csi C count 1 32767 - - - - text [99999C"}},
        {"a control as final", kEsc + "[1\f", {"csi \f count 1 1 - - - - text [1\f"}},
        {"ESC and another character", kEsc + "x", {"print x"}},
        {"two ; in a row", kEsc + "[12;;5H", {"print [12;;5H"}},
        {"a sixth parameter", kEsc + "[1;2;3;4;5;6m", {"print [1;2;3;4;56m"}},
        {"ESC ends nothing inside a sequence", kEsc + "[1" + kEsc + "[2m",
         {"csi \x1b count 1 1 - - - - text [1\x1b", "print [2m"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Parsed({c.input}), c.events) << c.name;
}

TEST(AnsiParser, AStreamCutAnywhereGivesTheSameSequences) {
    std::string stream = "ab" + kEsc + "[1;33;44mc\r\n" + kEsc + "[12;;5H" + kEsc + "x\a" + kEsc + "[?7h" + kEsc +
                         "[10;20H" + kEsc + "[1;2;3;4;5;6m" + kEsc + "[5n\f" + kEsc + "[==========z" + kEsc + "[s";
    std::vector<std::string> whole = Parsed({stream});
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        std::string_view all(stream);
        EXPECT_EQ(Parsed({all.substr(0, cut), all.substr(cut)}), whole) << "cut at " << cut;
    }
    std::vector<std::string_view> bytes;
    for (size_t at = 0; at < stream.size(); ++at) bytes.push_back(std::string_view(stream).substr(at, 1));
    EXPECT_EQ(Parsed(bytes), whole) << "byte by byte";
}

TEST(AnsiParser, ResetDropsASequenceUnseen) {
    AnsiParser parser;
    Recorder recorder;
    parser.Feed(kEsc + "[1;3", recorder);
    parser.Reset();
    parser.Feed("1mx", recorder);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"print 1mx"});
}

}  // namespace
