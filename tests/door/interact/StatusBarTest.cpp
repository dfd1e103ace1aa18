/*
 * Draws the sysop's two-row status bar on an emulated PC screen and compares text and colours cell
 * by cell. The fixture resets the shared console, status and caller state and fills the caller
 * record; a test then calls ShowStatusPage and reads the screen back. Pages 1 to 9 show content,
 * 10 hides the bar and other numbers are ignored. The bar takes its rows from the door's text
 * window, so several tests also watch where that window begins. Record changes show when a page is
 * drawn again.
 */
#include "door/interact/StatusBar.h"

#include <gtest/gtest.h>

#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/core/DoorTitle.h"
#include "door/core/KitState.h"
#include "door/core/StatusLines.h"
#include "door/interact/ColourCodes.h"
#include "fixtures/PcScreen.h"
#include "fixtures/TestMachine.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"
#include "support/format/Format.h"

namespace {

namespace info = door::doorinfo;

constexpr uint8_t kNormal = 0x70;     // text colour 0 on the back colour 15, which the console takes as 7
constexpr uint8_t kHighlight = 0x74;  // highlight colour 4
constexpr uint8_t kGreenMarker = 0xFA;  // blinking light green
constexpr uint8_t kRedMarker = 0xFC;    // blinking light red

std::string Spaces(size_t count) { return std::string(count, ' '); }

// A local door at 12:00 with a caller whose every shown field is set.
class StatusBar : public ::testing::Test {
protected:
    // The machine member is built before this body runs, so the resets already act on the fresh
    // machine. They are needed because this state is shared by the whole program and would carry
    // over from an earlier test.
    StatusBar() {
        support::console::ResetConsole();
        support::ansi::ResetLocalVideo();
        door::ResetDoorOptions();
        door::ResetExpansionSwitches();
        door::ResetStatusLines();
        door::ResetStatusBar();
        door::ResetDoorTitle();
        door::ResetKitState();
        door::ResetCallerRecord();
        door::CallerRecord& caller = door::Caller();
        caller.StartHour = 12;
        caller.StartMinute = 0;
        // Already below zero at the start, so page 2 has to fit a minus sign into its three
        // columns: " -7".
        caller.MinutesLeftAtStart = -7;
        door::DoorInfo& record = caller.DoorInfo;
        record.Set(info::kUserName, "Ann Example");
        // Longer than its field: page 1 shows the first 30 characters, up to and including the
        // blank after the comma.
        record.Set(info::kLocation, "A Town With A Very Long Name, Somewhere");
        record.Set(info::kComment, "likes ANSI");
        record.Set(info::kSecurityLevel, 20);
        record.Set(info::kUploads, 12);
        // Page 2 shows millions of bytes with the remainder dropped, so this prints as 1 and the
        // 2147483647 download bytes as 2147.
        record.Set(info::kUploadBytes, 1234567);
        record.Set(info::kMessagesPosted, 345);
        record.Set(info::kTimesCalled, 6789);
        record.Set(info::kDownloads, 65535);
        record.Set(info::kDownloadBytes, 2147483647);
        record.Set(info::kMessagesReceived, 0);
        record.Set(info::kWeekUploadBytes, 1000);
        record.Set(info::kMonthUploadBytes, -1);
        record.Set(info::kByteCredit, 2147483647);
        record.Set(info::kWeekDownloadBytes, 0);
        record.Set(info::kMonthDownloadBytes, 5);
        // Read as a signed 16-bit number on page 3, where it prints as -2; the download count of
        // 65535 on page 2 stays unsigned.
        record.Set(info::kFileCredit, 0xFFFE);
        record.Set(info::kBaudRate, 38400);
        record.Set(info::kTopUploadCps, 3600);
        record.Set(info::kLastDate, "06-14-26");
        record.Set(info::kFirstDate, "01-01-90");
        record.Set(info::kLockRate, 115200);
        record.Set(info::kTopDownloadCps, 9999);
        record.Set(info::kLastTime, "23:59");
        record.Set(info::kBirthDate, "12-31-70");
    }

    // A row as the page table writes it: every "^" switches the highlight.
    void ExpectRow(int row, std::string_view notation, const std::string& what) {
        std::string text;
        std::vector<bool> highlighted;
        bool highlight = false;
        for (char character : notation) {
            // The marker takes up no screen column. It is left out of the text, and the characters
            // after it carry the new state.
            if (character == '^') {
                highlight = !highlight;
                continue;
            }
            text += character;
            highlighted.push_back(highlight);
        }
        ASSERT_LE(text.size(), 80u) << what;
        // The rest of the row must be blank, so leftovers of a longer page drawn before are
        // caught.
        EXPECT_EQ(PcScreenRow(row), text + Spaces(80 - text.size())) << what << " row " << row;
        for (size_t column = 0; column < text.size(); ++column) {
            // PcScreenRow counts rows from 1 and ScreenAttribute counts from 0, hence the row - 1.
            EXPECT_EQ(machine.ScreenAttribute(row - 1, int(column)), highlighted[column] ? kHighlight : kNormal)
                << what << " row " << row << " column " << column + 1;
        }
    }

    TestMachine machine;
};

TEST_F(StatusBar, EveryPageShowsItsRowsAtTheirColumnsWithTheHighlights) {
    struct Case {
        uint8_t page;
        std::string first, second;
    };
    const Case cases[] = {
        {1, " User [^Ann Example" + Spaces(19) + "^][^A Town With A Very Long Name, ^]  Vip [ ]",
         " Comment [^likes ANSI" + Spaces(35) + "^]  Help F5-F8   Chat [ ]"},
        {2, " LvL [^ 20^] UL(#/Mb) [^   12^/^    1^] Posted  [^  345^] Calls [^ 6789^]",
         " Min [^ -7^] DL(#/Mb) [^65535^/^ 2147^] Recived [^    0^] Kill User [ ]"},
        {3, " UL Week [^       1000^]      UL Month [^         -1^]      Byte Cred [^ 2147483647^]",
         " DL Week [^          0^]      UL Month [^          5^]      File Cred [^         -2^]"},
        {4, " Baud rate  [^38400^] Top UL CPS [^3600^] Lastdate [^06-14-26^] First date [^01-01-90^]",
         " Lock rate [^115200^] Top DL CPS [^9999^] Lasttime [^23:59^] Birthdate  [^12-31-70^]"},
        {5, " Alt: [^C^]hat    Send [^G^]arbage    [^H^]ang Up    [^Q^]uit Door    Clean [^S^]creen",
         "      [^T^]ype File    [^Z^]end File  [^J^]ump 2 Dos [^L^]ockout"},
        {6, " Shift: [^\x18^] Inc Time 1 Min    [^\x1a^] Inc Time 5 Min    To Inc Acx 5 [^Page Up^]",
         "        [^\x19^] Dec Time 1 Min    [^\x1b^] Dec Time 5 Min    To Dec Acx 5 [^Page Down^]"},
        {7, " Shift: [^Insert^] Toggle Vip  User    [^Home^] Will Send Bell To Wpke User Up ;)",
         "        [^Delete^] Toggle Kill User    [^End^]  Toggle 25/43/50 Screen Lines Mode"},
        {8, " [^F1^]..[^F4^] Information  [^F5^] Help: Alt Keys  [^F6^] Help: Arrow/PgUp/PgDn Keys",
         " [^F7^] Help: Ins/Home/Del/End Keys  [^F9^] About Door  [^F10^] Removes The Bar"},
    };
    // The pages are drawn one over the other on the same screen, so each also has to wipe out what
    // the page before it left.
    for (const Case& c : cases) {
        door::ShowStatusPage(c.page);
        std::string what = "page " + std::to_string(c.page);
        ExpectRow(1, c.first, what);
        ExpectRow(2, c.second, what);
        EXPECT_EQ(door::StatusPage(), c.page);
        EXPECT_TRUE(door::StatusShown());
        if (c.page == 1) {
            // " User [" takes 7 columns and the name field 30, whatever the length of the name, so
            // the closing bracket is at offset 37.
            EXPECT_EQ(PcScreenRow(1).substr(37, 2), "][") << "the brackets keep their columns";
        }
    }
}

TEST_F(StatusBar, FlagsShowBlinkingMarkersInsideTheirBrackets) {
    door::ShowStatusPage(1);
    door::ShowStatusPage(2);
    EXPECT_EQ(PcScreenRow(1)[77], ' ');
    EXPECT_EQ(PcScreenRow(2)[77], ' ');
    // Offset 61 is the cell inside the Kill User brackets; it stays blank while the flag is 0.
    EXPECT_EQ(PcScreenRow(2)[61], ' ');

    door::Caller().DoorInfo.Set(info::kVipFlag, 1);
    door::Caller().DoorInfo.Set(info::kChatFlag, 1);
    door::Caller().DoorInfo.Set(info::kKillFlag, 1);
    // Setting a flag does not touch the screen by itself; the marker appears when the page is
    // drawn again.
    door::ShowStatusPage(1);
    EXPECT_EQ(PcScreenRow(1).substr(76, 3), "[\x04]");
    EXPECT_EQ(machine.ScreenAttribute(0, 77), kGreenMarker);
    EXPECT_EQ(PcScreenRow(2).substr(76, 3), "[\x04]");
    EXPECT_EQ(machine.ScreenAttribute(1, 77), kRedMarker);
    door::ShowStatusPage(2);
    EXPECT_EQ(PcScreenRow(2).substr(60, 3), "[\x04]");
    EXPECT_EQ(machine.ScreenAttribute(1, 61), kRedMarker);
    EXPECT_EQ(PcScreenRow(1).substr(76, 3), "   ") << "page 2 has no marker on row 1";
}

TEST_F(StatusBar, TheAboutPageShowsTheTitleAndTheKitsLine) {
    // The title is free text from the door and is shown from the first column, so its leading
    // blank is part of it.
    door::DoorTitle() = " Varnoll title line";
    door::ShowStatusPage(9);
    EXPECT_EQ(PcScreenRow(1), " Varnoll title line" + Spaces(61));
    std::string about = PcScreenRow(2);
    // One past the last character that is not blank, which finds the right end of the line without
    // fixing its length here.
    size_t end = about.find_last_not_of(' ') + 1;
    EXPECT_EQ(about.substr(0, 2), "\xC4\xC4");
    EXPECT_EQ(about.substr(end - 2, 2), "\xC4\xC4");
    size_t kit = about.find("[BRAViO v2.67]");
    ASSERT_NE(kit, std::string::npos) << about;
    EXPECT_EQ(machine.ScreenAttribute(1, int(kit) - 1), kNormal);
    // The highlight covers all 14 characters, brackets included, and the cells on both sides are
    // normal. On the other pages the brackets keep the normal colour.
    for (size_t column = kit; column < kit + 14; ++column)
        EXPECT_EQ(machine.ScreenAttribute(1, int(column)), kHighlight) << column;
    EXPECT_EQ(machine.ScreenAttribute(1, int(kit) + 14), kNormal);
    EXPECT_EQ(door::StatusPage(), 9);
}

TEST_F(StatusBar, ATitleCentredInTheFullWidthKeepsItsLastCharacter) {
    std::string line(74, 't');
    // The 75 characters centred in 84 get 4 blanks on the left, and the leading blank makes 5.
    // Together that is exactly 80, so the z lands in the last column.
    door::DoorTitle() = " " + support::CentreText(line + "z", 84, ' ').Str();
    door::ShowStatusPage(9);
    EXPECT_EQ(PcScreenRow(1), Spaces(5) + line + "z");
    EXPECT_EQ(PcScreenRow(2).substr(0, 2), "\xC4\xC4") << "the full first row did not disturb the second";
}

TEST_F(StatusBar, PageTenHidesOtherNumbersDoNothing) {
    door::ShowStatusPage(0);
    door::ShowStatusPage(11);
    // Hiding a bar that was never shown changes nothing: the page number stays 0 and the screen
    // stays empty.
    door::ShowStatusPage(10);
    EXPECT_FALSE(door::StatusShown());
    EXPECT_EQ(door::StatusPage(), 0);
    EXPECT_EQ(PcScreenText(), "");

    door::ShowStatusPage(1);
    // The two status rows push the door's window down to row 3; hiding the bar gives them back and
    // the window starts at row 1 again.
    EXPECT_EQ(support::console::WindowTop(), 3);
    door::ShowStatusPage(11);
    EXPECT_EQ(door::StatusPage(), 1);
    EXPECT_EQ(PcScreenRow(1).substr(0, 6), " User ");
    door::ShowStatusPage(10);
    EXPECT_FALSE(door::StatusShown());
    EXPECT_EQ(support::console::WindowTop(), 1);
    EXPECT_EQ(door::StatusPage(), 1) << "hiding keeps the page";
    EXPECT_EQ(PcScreenRow(1), Spaces(80));
    door::ShowStatusPage(10);
    EXPECT_FALSE(door::StatusShown());
    door::ShowStatusPage(1);
    EXPECT_TRUE(door::StatusShown());
    EXPECT_EQ(support::console::WindowTop(), 3);
}

TEST_F(StatusBar, ARowLongerThanTheScreenStopsAtItsLastColumn) {
    door::ShowStatusPage(5);
    // Coordinates are relative to the window, so with the bar shown this is row 3 of the screen.
    door::DoorGotoXY(1, 1);
    door::DoorWrite("door window");
    // Far too long for the row: the drawing has to stop at column 80 and must not run on into row
    // 3, where the door's text is.
    door::Caller().DoorInfo.Set(info::kBirthDate, std::string(100, 'b'));
    door::Caller().DoorInfo.Set(info::kLockRate, -2147483647);
    door::ShowStatusPage(4);
    // The number needs 11 columns where the page normally uses 6; it is printed whole and moves
    // the rest of the row to the right.
    EXPECT_EQ(PcScreenRow(2).substr(0, 23), " Lock rate [-2147483647");
    EXPECT_EQ(PcScreenRow(2).substr(79), "b");
    EXPECT_EQ(PcScreenRow(3).substr(0, 12), "door window ") << "the door's window is untouched";
    // Page 4 was cut off inside a highlighted field, before the switch that ends it. The next page
    // must still begin in the normal colour.
    door::ShowStatusPage(5);
    ExpectRow(1, " Alt: [^C^]hat    Send [^G^]arbage    [^H^]ang Up    [^Q^]uit Door    Clean [^S^]creen",
              "the highlight is off again");
}

}  // namespace
