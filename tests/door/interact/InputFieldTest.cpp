/*
 * Feeds scripted keys to InputField and checks the edited value, the escape flag and the exact
 * bytes echoed to the caller. A KeyScript mixes strings, which arrive from the remote caller, with
 * Key values pressed on the local keyboard. The table runs each editing rule with the caller's
 * bytes delivered whole and one at a time. The last test edits two fields on a positioned screen
 * and compares the caller's terminal with the sysop's display.
 */
#include "door/interact/InputField.h"

#include <gtest/gtest.h>

#include "comm/PortOperations.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/core/KitState.h"
#include "door/interact/ColourCodes.h"
#include "door/interact/KeyInput.h"
#include "door/interact/Watchdog.h"
#include "fixtures/FakePortDriver.h"
#include "fixtures/KeyScript.h"
#include "fixtures/PcScreen.h"
#include "fixtures/RemoteDoor.h"
#include "fixtures/TestMachine.h"
#include "fixtures/VtermScreen.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"

namespace {

using door::Clear;
using door::UpperCase;
using Key = pc::keyboard::Key;
using Delivery = KeyScript::Delivery;

// The field moves the cursor back one column at a time, so a move of n columns is n sequences and
// not one with a count.
std::string Left(size_t times) {
    std::string text;
    while (times-- > 0) text += "\x1b[1D";
    return text;
}
std::string Dots(size_t times) { return std::string(times, '.'); }
std::string Spaces(size_t times) { return std::string(times, ' '); }

// A Key holds character, scan code and shift state. A zero character marks an extended key, known
// by its scan code alone.
const Key kLocalHome{0, 0x47, 0};
const Key kLocalLeft{0, 0x4B, 0};
const Key kLocalDel{0, 0x53, 0};
const Key kLocalEnter{13, 0x1C, 0};
const Key kLocalPgUp{0, 0x49, 0};
const Key kLocalPgDn{0, 0x51, 0};
const Key kLocalIns{0, 0x52, 0};
const Key kLocalAltZ{0, 0x2C, pc::keyboard::kAlt};
const Key kLocalAltX{0, 0x2D, pc::keyboard::kAlt};
const Key kLocalF11{0, 0x85, 0};
const Key kLocalF12{0, 0x86, 0};
// Here the character is set and the scan code is zero, as for a character typed with Alt on the
// keypad, so it counts as text.
const Key kLocalKeypadE1{0xE1, 0x00, pc::keyboard::kAlt};

// A remote door on a fake port with ANSI on.
class InputField : public RemoteDoor {
protected:
    InputField() { door::Options().Ansi = true; }
};

TEST_F(InputField, EditingRulesGiveTheValueAndExactlyThisEcho) {
    // The cursor may stand behind the last column of a full field; a character typed there first
    // steps back and replaces the last one, so "abcde" plus X gives "abcdX". A deletion redraws
    // what follows and adds a fill character over the column that became free, then returns the
    // cursor. Esc goes back to the start, writes the starting value and blanks the rest.
    struct Case {
        const char* what;
        const char* start;
        uint8_t maxLen;
        Clear clear;
        UpperCase upperCase;
        std::vector<KeyScript::Step> keys;
        const char* value;
        bool escaped;
        // Everything sent during the call, from the first drawing of the field to the closing line
        // end.
        std::string echo;
    };
    // The first row traced: an empty field of 5 draws five dots and moves left five times, "ab" is
    // echoed, and Enter blanks the three unused columns and ends the line. If the cursor stands
    // inside the text, Enter first rewrites the text from there to its end. The literal "a\xe1"
    // "b" is split because b is a hex digit and would be taken into the escape.
    const Case cases[] = {
        {"typed into an empty field", "", 5, Clear::No, UpperCase::No, {"ab\r"}, "ab", false,
         Dots(5) + Left(5) + "ab" + Spaces(3) + "\r\n"},
        {"a long value is cut, Esc keeps the cut", "abcdefgh", 5, Clear::No, UpperCase::No, {"\x1b"}, "abcde", true,
         "abcde" + Left(5) + "abcde" + "\r\n"},
        {"a full field replaces its last character", "abcde", 5, Clear::No, UpperCase::No, {"X\r"}, "abcdX", false,
         "abcde" + Left(1) + "X" + "\r\n"},
        {"typing inside overwrites", "abc", 5, Clear::No, UpperCase::No, {"\x1b[D\x1b[DX\r"}, "aXc", false,
         "abc" + Dots(2) + Left(2) + Left(1) + Left(1) + "X" + "c" + Spaces(2) + "\r\n"},
        {"backspace at the end", "", 4, Clear::No, UpperCase::No, {"ab\b\r"}, "a", false,
         Dots(4) + Left(4) + "ab" + Left(1) + "." + Left(1) + Spaces(3) + "\r\n"},
        {"backspace inside redraws the field", "abcd", 6, Clear::No, UpperCase::No, {"\x1b[D\x1b[D\b\r"}, "acd", false,
         "abcd" + Dots(2) + Left(2) + Left(1) + Left(1) + Left(2) + "acd" + Dots(3) + Left(5) + "cd" + Spaces(3) +
             "\r\n"},
        {"backspace and left at the start do nothing", "", 3, Clear::No, UpperCase::No, {"\b\x1b[D\r"}, "", false,
         Dots(3) + Left(3) + Spaces(3) + "\r\n"},
        {"del at the start", "abc", 5, Clear::No, UpperCase::No, {"\x1b[H", kLocalDel, "\r"}, "bc", false,
         "abc" + Dots(2) + Left(2) + Left(3) + "bc" + "." + Left(3) + "bc" + Spaces(3) + "\r\n"},
        {"del inside", "abcd", 5, Clear::No, UpperCase::No, {kLocalLeft, kLocalLeft, kLocalDel, kLocalEnter}, "abd",
         false, "abcd" + Dots(1) + Left(1) + Left(1) + Left(1) + Left(1) + "bd" + "." + Left(2) + "d" + Spaces(2) + "\r\n"},
        {"del at the end changes nothing", "abcde", 5, Clear::No, UpperCase::No, {kLocalDel, "\r"}, "abcde", false,
         "abcde" + std::string("\r\n")},
        {"home then enter keeps the whole text", "abc", 5, Clear::No, UpperCase::No, {kLocalHome, kLocalEnter}, "abc",
         false, "abc" + Dots(2) + Left(2) + Left(3) + "abc" + Spaces(2) + "\r\n"},
        {"end and right rewrite what they pass", "abc", 5, Clear::No, UpperCase::No, {"\x1b[H\x1b[C\x1b[K\r"}, "abc",
         false, "abc" + Dots(2) + Left(2) + Left(3) + "a" + "bc" + Spaces(2) + "\r\n"},
        {"up, down and other controls do nothing", "ab", 4, Clear::No, UpperCase::No, {"\x1b[A\x1b[B\x01\r"}, "ab",
         false, "ab" + Dots(2) + Left(2) + Spaces(2) + "\r\n"},
        {"the caller's DEL is Backspace", "", 4, Clear::No, UpperCase::No, {"ab\x7f\r"}, "a", false,
         Dots(4) + Left(4) + "ab" + Left(1) + "." + Left(1) + Spaces(3) + "\r\n"},
        {"the caller's VT220 Home and End", "abc", 5, Clear::No, UpperCase::No, {"\x1b[1~X\x1b[4~\r"}, "Xbc", false,
         "abc" + Dots(2) + Left(2) + Left(3) + "X" + "bc" + Spaces(2) + "\r\n"},
        {"the caller's application-mode Home and End", "abc", 5, Clear::No, UpperCase::No,
         {"\x1bOHY\x1bOF\x1b[F\r"}, "Ybc", false, "abc" + Dots(2) + Left(2) + Left(3) + "Y" + "bc" + Spaces(2) + "\r\n"},
        {"the caller's Del", "abc", 5, Clear::No, UpperCase::No, {"\x1b[H\x1b[3~\r"}, "bc", false,
         "abc" + Dots(2) + Left(2) + Left(3) + "bc" + "." + Left(3) + "bc" + Spaces(3) + "\r\n"},
        {"the caller's Ins, PgUp, PgDn and unknown sequences type nothing", "", 5, Clear::No, UpperCase::No,
         {"a\x1b[2~\x1b[5~\x1b[6~\x1b[Z\x1b[99~\x1b[[A\x1bOP\x1b[1;5Rb\r"}, "ab", false,
         Dots(5) + Left(5) + "ab" + Spaces(3) + "\r\n"},
        {"local keys that are no hot keys type nothing, an Alt-keypad character does", "", 5, Clear::No,
         UpperCase::No,
         {"a", kLocalPgUp, kLocalPgDn, kLocalIns, kLocalAltZ, kLocalAltX, kLocalF11, kLocalF12, kLocalKeypadE1,
          "b\r"},
         "a\xe1" "b", false, Dots(5) + Left(5) + "a\xe1" "b" + Spaces(2) + "\r\n"},
        {"upper case", "", 4, Clear::No, UpperCase::Yes, {"ab1\xe1\r"}, "AB1\xe1", false,
         Dots(4) + Left(4) + "AB1\xe1" + "\r\n"},
        {"clear starts empty, Esc leaves it empty", "old", 3, Clear::Yes, UpperCase::No, {"xy\x1b"}, "", true,
         Dots(3) + Left(3) + "xy" + Left(2) + Spaces(3) + "\r\n"},
        {"Esc puts the starting value back", "abc", 5, Clear::No, UpperCase::No, {"X\x1b"}, "abc", true,
         "abc" + Dots(2) + Left(2) + "X" + Left(4) + "abc" + Spaces(2) + "\r\n"},
        {"caller text is data when redrawn", "", 12, Clear::No, UpperCase::No, {"@CLS@ |05hi\x1b[H\x1b[K\r"},
         "@CLS@ |05hi", false, Dots(12) + Left(12) + "@CLS@ |05hi" + Left(11) + "@CLS@ |05hi" + Spaces(1) + "\r\n"},
        {"caller text is data when drawn and put back", "|05@CLS@", 12, Clear::No, UpperCase::No, {"\x1b"},
         "|05@CLS@", true, "|05@CLS@" + Dots(4) + Left(4) + Left(8) + "|05@CLS@" + Spaces(4) + "\r\n"},
        {"a field of no columns takes nothing", "abc", 0, Clear::No, UpperCase::No, {"x\r"}, "", false, "\r\n"},
    };
    // A cursor key's sequence has to give the same result when its bytes arrive separately.
    for (Delivery delivery : {Delivery::Whole, Delivery::ByteByByte}) {
        for (const Case& c : cases) {
            driver.sent.clear();
            // The value is both input and result, so each run starts from a new one.
            support::Text value(c.start);
            KeyScript script(driver, c.keys, delivery);
            door::InputField(value, c.maxLen, c.clear, c.upperCase, '.');
            std::string what = std::string(c.what) + (delivery == Delivery::ByteByByte ? ", byte by byte" : "");
            EXPECT_EQ(value, c.value) << what;
            EXPECT_EQ(door::InputEscaped(), c.escaped) << what;
            EXPECT_EQ(driver.sent, c.echo) << what;
            // Keys left over would mean that the field returned early, before it had read the
            // whole script.
            EXPECT_TRUE(script.Done()) << what;
        }
    }
}

TEST_F(InputField, AWideFieldDrawsEveryFillAndCursorLeft) {
    support::Text value;
    KeyScript script(driver, {"\r"});
    // 255 is the largest width maxLen can hold. Each column costs one fill byte, four bytes of
    // cursor movement and one space, so with the line end 1532 bytes go out, far more than the 255
    // characters of a Text.
    door::InputField(value, 255, Clear::No, UpperCase::No, 250);
    EXPECT_EQ(driver.sent, std::string(255, '\xfa') + Left(255) + Spaces(255) + "\r\n");
}

TEST_F(InputField, TheCallerSeesTheSysopsPictureAfterAnEditSession) {
    door::DoorClearScreen();
    door::DoorGotoXY(10, 5);
    support::Text first("draft");
    // The typed text makes "draft@CLS@ |05hi". Home and two steps right put the cursor on the a, X
    // replaces it, and Del removes the f behind it. End and Backspace then take off the last i,
    // which leaves 14 characters.
    KeyScript firstKeys(driver, {"@CLS@ |05hi", kLocalHome, "\x1b[C\x1b[CX", kLocalDel, "\x1b[K\b\r"});
    door::InputField(first, 20, Clear::No, UpperCase::No, 250);
    EXPECT_EQ(first, "drXt@CLS@ |05h");
    door::DoorGotoXY(10, 7);
    support::Text second("keep me");
    // Two characters are added and one of the original ones is deleted, so Esc has to restore both
    // the value and the picture.
    KeyScript secondKeys(driver, {"zz\x1b[D\x1b[D\b", "\x1b"});
    door::InputField(second, 10, Clear::No, UpperCase::No, 250);
    EXPECT_TRUE(door::InputEscaped());

    // Field column 10 is index 9 of the row. The six spaces show that the fill characters of the
    // 20-column field are gone.
    EXPECT_EQ(PcScreenRow(5).substr(9, 20), "drXt@CLS@ |05h      ");
    EXPECT_EQ(PcScreenRow(7).substr(9, 10), "keep me   ");
    VtermScreen caller;
    // The bytes the caller received are replayed in a terminal emulator. An empty list of
    // differences means that both sides show the same picture.
    caller.FeedCp437(driver.sent, VtermScreen::Wrap::Immediate);
    EXPECT_EQ(CompareWithPcScreen(caller), std::vector<std::string>{});
}

}  // namespace
