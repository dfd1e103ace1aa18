/*
 * Checks that colour codes inside a text turn into ANSI sequences, or into strings from the board
 * configuration, and that they vanish when ANSI is off. Tables of inputs go through Check, which
 * runs each row in both modes. Options, caller record and expansion switches are shared by the
 * whole process, so the fixture resets them before each test. The last tests cover the length
 * limit, random input and the switches' starting state.
 */
#include "door/interact/ColourCodes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"

namespace {

using door::Caller;
using door::Options;
using support::Text;

const std::string E = "\x1b";

class ColourCodes : public testing::Test {
protected:
    ColourCodes() {
        door::ResetCallerRecord();
        door::ResetDoorOptions();
        door::ResetExpansionSwitches();
        // The markers show which of the four configured strings was inserted. The index starts at
        // 0 but the codes at 1, so kPipeColours[0] holds <P1>, which |51 and @X91 fetch.
        for (size_t i = 0; i < 4; ++i)
            Caller().BoardConfig.Set(door::boardconfig::kPipeColours[i], "<P" + std::to_string(i + 1) + ">");
    }
    ~ColourCodes() override {
        door::ResetCallerRecord();
        door::ResetDoorOptions();
    }
};

struct Case {
    std::string in;
    std::string withAnsi;
    std::string withoutAnsi;
};

// Expand changes its argument in place, so each mode needs a fresh copy of the input.
template <void (*Expand)(Text&)>
void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        for (bool ansi : {true, false}) {
            Options().Ansi = ansi;
            Text text = c.in;
            Expand(text);
            EXPECT_EQ(text, ansi ? c.withAnsi : c.withoutAnsi) << "'" << c.in << "' ansi " << ansi;
        }
    }
}

// A bar needs two digits, else it stays as text. 00 to 15 set the foreground, 20 to 35 do so with
// blinking, and 40 to 47 set the background. Colours count in PC order: |09 is 8 + 1, bright plus
// blue, hence 1;34. Unassigned numbers such as 16 or 59 are removed even with ANSI on, but |60
// stays.
TEST_F(ColourCodes, PipeCodes) {
    Check<door::ExpandPipeCodes>({
        {"", "", ""},
        {"|", "|", "|"},
        {"a|", "a|", "a|"},
        {"|0", "|0", "|0"},
        {"|0x", "|0x", "|0x"},
        {"|60", "|60", "|60"},
        {"|a7", "|a7", "|a7"},
        {"|07word", E + "[0;37mword", "word"},
        {"|00", E + "[0;30m", ""},
        {"|08", E + "[0;1;30m", ""},
        {"|09", E + "[0;1;34m", ""},
        {"|15", E + "[0;1;37m", ""},
        {"|20", E + "[5;30m", ""},
        {"|24", E + "[5;31m", ""},
        {"|28", E + "[5;1;30m", ""},
        {"|35", E + "[5;1;37m", ""},
        {"|40", E + "[40m", ""},
        {"|41", E + "[44m", ""},
        {"|47", E + "[47m", ""},
        {"|51", "<P1>", ""},
        {"|54", "<P4>", ""},
        {"a|16b|19c|36|39|48|50|55|59d", "abcd", "abcd"},
        {"||07|", "|" + E + "[0;37m|", "||"},
        {"|1|07", "|1" + E + "[0;37m", "|1"},
        {"x|04|4", "x" + E + "[0;31m|4", "x|4"},
    });
}

// The first hex digit is the background, the second the foreground, in either case: in @X4A the 4
// gives red, 41, and A is 8 + 2, bright green, 1;32. A first digit of 8 adds blinking as a
// separate sequence. @X95 and @X9F are dropped in both modes, while @XA0 is no code and stays.
TEST_F(ColourCodes, AtXCodes) {
    Check<door::ExpandAtXCodes>({
        {"", "", ""},
        {"@", "@", "@"},
        {"a@", "a@", "a@"},
        {"@X", "@X", "@X"},
        {"@X0", "@X0", "@X0"},
        {"@XA0", "@XA0", "@XA0"},
        {"@X0G", "@X0G", "@X0G"},
        {"@Y07", "@Y07", "@Y07"},
        {"@X00", E + "[0m" + E + "[0;30m", ""},
        {"@X07", E + "[0m" + E + "[0;37m", ""},
        {"@X08", E + "[0m" + E + "[1;30m", ""},
        {"@X0E", E + "[0m" + E + "[1;33m", ""},
        {"@x0e", E + "[0m" + E + "[1;33m", ""},
        {"@X10", E + "[0;30;44m", ""},
        {"@X17", E + "[0;37;44m", ""},
        {"@X18", E + "[1;30;44m", ""},
        {"@X4A", E + "[1;32;41m", ""},
        {"@X1E", E + "[1;33;44m", ""},
        {"@X1F", E + "[0;1;44m", ""},
        {"@X1f", E + "[0;1;44m", ""},
        {"@X7F", E + "[0;1;47m", ""},
        {"@X63", E + "[0;36;43m", ""},
        {"@X80", E + "[0;30m" + E + "[5m", ""},
        {"@X87", E + "[0;37m" + E + "[5m", ""},
        {"@X88", E + "[1;30m" + E + "[5m", ""},
        {"@X89", E + "[0;34m" + E + "[5m", ""},
        {"@X8C", E + "[0;31m" + E + "[5m", ""},
        {"@X8F", E + "[0;37m" + E + "[5m", ""},
        {"@X90", E + "[00m", ""},
        {"@X91", "<P1>", ""},
        {"@X94", "<P4>", ""},
        {"a@X95b@X9Fc", "abc", "abc"},
        {"@X01@X1F", E + "[0m" + E + "[0;34m" + E + "[0;1;44m", ""},
        {"@@X07@", "@" + E + "[0m" + E + "[0;37m@", "@@"},
        {"@USERNAME@X07", "@USERNAME" + E + "[0m" + E + "[0;37m", "@USERNAME"},
    });
}

TEST_F(ColourCodes, ExpansionIsCutAt255) {
    Options().Ansi = true;
    Text text = std::string(250, 'x') + "|15";
    door::ExpandPipeCodes(text);
    // 250 characters leave room for 5 of the sequence's 9 bytes, so it is cut in the middle.
    EXPECT_EQ(text, std::string(250, 'x') + (E + "[0;1;37m").substr(0, 5));

    std::string codes;
    for (int i = 0; i < 63; ++i) codes += "@X07";
    text = codes + "end";
    door::ExpandAtXCodes(text);
    std::string expanded;
    // Each 4-character code grows to 11 bytes, 693 in all for an input of 255. The result holds 23
    // whole expansions and 2 bytes of the next, and "end" is lost.
    for (int i = 0; i < 63; ++i) expanded += E + "[0m" + E + "[0;37m";
    EXPECT_EQ(text, expanded.substr(0, 255));
}

// Texts dense in markers and digits, up to the limit: with ANSI off an
// expansion only ever removes characters.
TEST_F(ColourCodes, WithoutAnsiMarkerDenseTextsOnlyShrink) {
    const std::vector<std::string> pieces = {"|", "@", "X", "x", "0", "5", "9", "F", "a", "|5", "@X", " "};
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string in;
        while (in.size() < 255) in += pieces[random() % pieces.size()];
        // The text has at least 255 characters here, so this only cuts, to a length of 0 to 255
        // and possibly inside a code.
        in.resize(random() % 256);
        Text pipes = in, atx = in;
        door::ExpandPipeCodes(pipes);
        door::ExpandAtXCodes(atx);
        EXPECT_LE(pipes.Size(), in.size()) << in;
        EXPECT_LE(atx.Size(), in.size()) << in;
    }
}

TEST_F(ColourCodes, SwitchesStartOn) {
    EXPECT_TRUE(door::Expansions().PipeCodesEnabled);
    EXPECT_TRUE(door::Expansions().MacrosEnabled);
    EXPECT_TRUE(door::Expansions().AtXCodesEnabled);
}

}  // namespace
