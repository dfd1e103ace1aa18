/*
 * Shows small files through ShowFile and compares the bytes that reach a fake port, and in places
 * the local screen, with what a caller should get. The tests follow a display from the choice of
 * the file name through its lines and More prompts to its end by end of file, Ctrl-Z, an N answer
 * or a lost carrier. Answers are queued in driver.received before the call, because the prompts
 * read them while ShowFile runs. Tests that loop over several cases clear driver.sent before each
 * one, since it collects everything sent.
 */
#include "door/interact/FileDisplay.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "comm/PortOperations.h"
#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "door/core/KitState.h"
#include "door/interact/ColourCodes.h"
#include "door/interact/KeyInput.h"
#include "door/interact/Watchdog.h"
#include "fixtures/FakePortDriver.h"
#include "fixtures/PcScreen.h"
#include "fixtures/RemoteDoor.h"
#include "fixtures/TestMachine.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"
#include "support/runtime/DosCalls.h"

namespace {

using door::MorePrompts;

// ESC [s saves the cursor position before the prompt is written.
const std::string kPrompt = "\x1b[sMore [Y/n] >";
// After the answer the cursor goes back to the saved place and the rest of the line is erased, so
// the next file line starts where the prompt stood.
const std::string kPromptAnswered = kPrompt + "\x1b[u\x1b[K";

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

std::string NumberedLines(int count) {
    std::string text;
    for (int line = 1; line <= count; ++line) text += "line " + std::to_string(line) + "\r\n";
    return text;
}

// A remote caller on a fake port.
class FileDisplay : public RemoteDoor {
protected:
    // The page length is read from the caller's door information, so a test sets it there before
    // showing a file.
    void SetPageLength(uint16_t lines) { door::Caller().DoorInfo.Set(door::doorinfo::kPageLength, lines); }
};

TEST_F(FileDisplay, TheExactNameComesFirstThenAnsiForAnsiCallersThenPlain) {
    struct Case {
        const char* what;
        std::vector<const char*> files;
        bool ansi;
        // An empty string stands for a file that is not shown at all.
        const char* shown;
    };
    const Case cases[] = {
        {"exact name wins", {"DEMO", "DEMO.ANS", "DEMO.ASC"}, true, "DEMO"},
        {"ansi caller", {"DEMO.ANS", "DEMO.ASC"}, true, "DEMO.ANS"},
        {"plain caller", {"DEMO.ANS", "DEMO.ASC"}, false, "DEMO.ASC"},
        {"ansi caller, plain file only", {"DEMO.ASC"}, true, "DEMO.ASC"},
        {"plain caller, ansi file only", {"DEMO.ANS"}, false, ""},
        {"no file", {}, true, ""},
    };
    for (const Case& c : cases) {
        // Files of the previous row would otherwise still be on the drive and could be chosen;
        // removing one that is not there does no harm.
        for (const char* file : {"DEMO", "DEMO.ANS", "DEMO.ASC"}) std::filesystem::remove(machine.Drive() / file);
        for (const char* file : c.files) machine.WriteFile(file, std::string("from ") + file);
        // The screen is compared as a whole, so text left by the previous row would spoil the
        // result.
        support::console::ClearWindow();
        driver.sent.clear();
        door::Options().Ansi = c.ansi;
        door::ShowFile("DEMO", MorePrompts::No);
        std::string expected = *c.shown ? std::string("from ") + c.shown + "\r\n" : "";
        EXPECT_EQ(driver.sent, expected) << c.what;
        // The screen text has no line end, so the expected text is cut at the CR. For an empty
        // expectation find returns npos and substr still gives an empty string.
        EXPECT_EQ(PcScreenText(), expected.substr(0, expected.find('\r'))) << c.what;
    }
}

TEST_F(FileDisplay, CharactersGoOutOneByOneUpToCtrlZWithALineEndAtTheEnd) {
    struct Case {
        const char* what;
        std::string file;
        std::string sent;
    };
    // Text after the last line mark gets a CR LF added, but a file that ends with one gets no
    // second, and an empty file sends nothing. A bare CR goes out as CR LF. With 127 characters
    // the CR is byte 128 and the LF byte 129, so the pair falls on both sides of a 128-byte
    // boundary; with 128 it lies wholly behind it.
    const Case cases[] = {
        {"codes and macros are not expanded", "|09blue @CLS@ @X1Fx\r\nend\r\n", "|09blue @CLS@ @X1Fx\r\nend\r\n"},
        {"last line without a line end", "one\r\ntwo", "one\r\ntwo\r\n"},
        {"ctrl-z ends the file", "\x1b[1;33mart\x1a more bytes", "\x1b[1;33mart\r\n"},
        {"an empty line passes as two characters", "a\r\n\r\nb", "a\r\n\r\nb\r\n"},
        {"a bare carriage return", "a\rb", "a\r\nb\r\n"},
        {"empty file", "", ""},
        {"a line mark split by the buffer's end", std::string(127, 'x') + "\r\ny", std::string(127, 'x') + "\r\ny\r\n"},
        {"a line mark after the buffer's end", std::string(128, 'x') + "\r\ny", std::string(128, 'x') + "\r\ny\r\n"},
    };
    for (const Case& c : cases) {
        machine.WriteFile("ART", c.file);
        driver.sent.clear();
        door::ShowFile("ART", MorePrompts::No);
        EXPECT_EQ(driver.sent, c.sent) << c.what;
    }
}

TEST_F(FileDisplay, MorePromptsComeAfterPageLengthLessOneLines) {
    struct Case {
        uint16_t pageLength;
        MorePrompts prompts;
        size_t expectedPrompts;
    };
    // Length 24 prompts after every 23 lines, so 50 lines give two prompts, after 23 and 46.
    // Length 2 prompts after each line, and length 1 does the same instead of counting to zero.
    // Length 0 turns the prompts off.
    const Case cases[] = {
        {24, MorePrompts::Yes, 2}, {1, MorePrompts::Yes, 50}, {0, MorePrompts::Yes, 0},
        {2, MorePrompts::Yes, 50}, {24, MorePrompts::No, 0},  {1, MorePrompts::No, 0},
    };
    machine.WriteFile("LONG.ASC", NumberedLines(50));
    for (const Case& c : cases) {
        SetPageLength(c.pageLength);
        driver.sent.clear();
        // 60 answers are more than the 50 prompts of the longest case, so no prompt is left
        // waiting for a key.
        driver.received = std::string(60, '\r');
        door::ShowFile("LONG", c.prompts);
        EXPECT_EQ(Count(driver.sent, kPromptAnswered), c.expectedPrompts) << "page length " << c.pageLength;
        EXPECT_EQ(Count(driver.sent, "line "), 50u) << "page length " << c.pageLength;
    }
}

TEST_F(FileDisplay, ThePromptStandsAfterExactlyTwentyThreeLines) {
    SetPageLength(24);
    machine.WriteFile("LONG.ASC", NumberedLines(24));
    driver.received = "Y";
    door::ShowFile("LONG", MorePrompts::Yes);
    EXPECT_EQ(driver.sent, NumberedLines(23) + kPromptAnswered + "line 24\r\n");
}

TEST_F(FileDisplay, AnyAnswerButNGoesOnAndNStops) {
    SetPageLength(2);
    machine.WriteFile("LONG.ASC", NumberedLines(3));
    // Length 2 prompts after each line, the last one included, so going on through three lines
    // takes three answers, while N needs one.
    for (const char* answers : {"\ry\r", "Yx ", "n", "N"}) {
        driver.sent.clear();
        driver.received = answers;
        driver.outputFlushes = driver.inputFlushes = 0;
        door::ShowFile("LONG", MorePrompts::Yes);
        bool stops = answers[0] == 'n' || answers[0] == 'N';
        // Stopping still erases the prompt and then sends a line end. It also flushes the port's
        // output and input once each, which going on does not.
        std::string expected = stops ? "line 1\r\n" + kPromptAnswered + "\r\n"
                                     : "line 1\r\n" + kPromptAnswered + "line 2\r\n" + kPromptAnswered + "line 3\r\n" +
                                           kPromptAnswered;
        EXPECT_EQ(driver.sent, expected) << answers;
        EXPECT_EQ(driver.outputFlushes, stops ? 1 : 0) << answers;
        EXPECT_EQ(driver.inputFlushes, stops ? 1 : 0) << answers;
    }
}

// A line shorter than the prompt it follows leaves nothing of the prompt
// standing. (libvterm takes ESC "[s" for DECSLRM, so the sysop's screen,
// drawn from the same bytes, is the picture looked at.)
TEST_F(FileDisplay, AnAnsweredPromptLeavesNoTail) {
    door::Options().Ansi = true;
    SetPageLength(2);
    machine.WriteFile("SHORT.ASC", "a\r\nb\r\n");
    driver.received = "\r\r";  // a prompt after each line
    door::ShowFile("SHORT", MorePrompts::Yes);
    // The prompt is 12 characters wide, so 14 columns cover all of it. Without the erase this row
    // would read "bore [Y/n] >".
    EXPECT_EQ(machine.ScreenText(1, 0, 14), "b             ");
    EXPECT_EQ(machine.ScreenText(2, 0, 14), std::string(14, ' '));
}

TEST_F(FileDisplay, ALineThatIsEmptyAfterALineMarkDoesNotCount) {
    // Length 3 prompts after two counted lines. Those are a and b; if the empty line counted, the
    // prompt would come before b.
    SetPageLength(3);
    machine.WriteFile("GAPS.ASC", "a\r\n\r\nb\r\nc\r\n");
    driver.received = "\r\r";
    door::ShowFile("GAPS", MorePrompts::Yes);
    EXPECT_EQ(driver.sent, "a\r\n\r\nb\r\n" + kPromptAnswered + "c\r\n");
}

TEST_F(FileDisplay, ALostCarrierStopsTheDisplayQuietly) {
    machine.WriteFile("ART.ASC", "never sent\r\n");
    driver.carrier = false;
    door::ShowFile("ART", MorePrompts::No);
    EXPECT_EQ(driver.sent, "");
    EXPECT_EQ(PcScreenText(), "");
}

TEST_F(FileDisplay, AFileThatWillNotOpenShowsNothingAndTheFileIsClosedAfterwards) {
    // DOS open mode for reading with all sharing denied: while such a handle is open, other opens
    // of the file fail, and the open itself fails if the file is already in use.
    constexpr uint8_t kReadDenyAll = 0x10;
    machine.WriteFile("ART.ASC", "art\r\n");
    support::runtime::DosAnswer held = support::runtime::DosOpen("ART.ASC", kReadDenyAll);
    ASSERT_EQ(held.error, 0);
    door::ShowFile("ART", MorePrompts::No);
    EXPECT_EQ(driver.sent, "");
    // The first handle has to be released before the second display, which must find the file
    // free.
    support::runtime::DosClose(uint16_t(held.value));

    door::ShowFile("ART", MorePrompts::No);
    EXPECT_EQ(driver.sent, "art\r\n");
    // This open succeeds only if ShowFile closed its own handle.
    support::runtime::DosAnswer after = support::runtime::DosOpen("ART.ASC", kReadDenyAll);
    EXPECT_EQ(after.error, 0) << "the display left the file open";
}

}  // namespace
