/*
 * Checks how ExpandMacros rewrites @NAME@ macros in place, taking values from the caller record,
 * the door options, the clock and the host's data files. The fixture loads the shared records with
 * values that print differently, so a macro that reads the wrong field gives a visibly wrong text.
 * Several tests are tables of input and expected output; the others change one source and expand
 * again. One test also drives a fake port, because the clear-screen macro acts on the output and
 * leaves no text behind.
 */
#include "door/interact/Macros.h"

#include <gtest/gtest.h>

#include <string>

#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "comm/PortOperations.h"
#include "door/core/DoorOutput.h"
#include "door/core/KitState.h"
#include "fixtures/FakePortDriver.h"
#include "fixtures/TestMachine.h"

namespace {

using namespace door;
using support::Text;

const std::string E = "\x1b";

// 1997-01-05 09:05:07, a Sunday.
constexpr int64_t kStartUs = (852422400LL + 9 * 3600 + 5 * 60 + 7) * 1'000'000;

// Caller() and Options() hand out shared records, so both are reset before a test and again after
// it; a value set by one test would otherwise reach the next.
class Macros : public testing::Test {
protected:
    Macros() : machine_({.startLocalUs = kStartUs}) {
        ResetCallerRecord();
        ResetDoorOptions();
        DoorInfo& door = Caller().DoorInfo;
        door.Set(doorinfo::kUserName, "Ann Example");
        door.Set(doorinfo::kLocation, "Springfield");
        door.Set(doorinfo::kPhoneNumber, "555-0100");
        door.Set(doorinfo::kLastTime, "23:15");
        door.Set(doorinfo::kLastDate, "01-04-97");
        // The largest 16-bit value: it has to print as 65535, not as -1.
        door.Set(doorinfo::kSecurityLevel, 65535);
        door.Set(doorinfo::kLastConference, 3);
        door.Set(doorinfo::kMessagesPosted, 11);
        door.Set(doorinfo::kMessagesReceived, 12);
        door.Set(doorinfo::kUploads, 13);
        door.Set(doorinfo::kDownloads, 14);
        door.Set(doorinfo::kRatio, 15);
        door.Set(doorinfo::kRatioType, 1);
        door.Set(doorinfo::kComputerType, 2);
        door.Set(doorinfo::kMinutesPerDay, 90);
        door.Set(doorinfo::kTopUploadCps, 1600);
        door.Set(doorinfo::kTopDownloadCps, 1700);
        door.Set(doorinfo::kDailyDownloadBytes, 2147483647);
        // Held as a signed number, so @UPK@ prints -1.
        door.Set(doorinfo::kUploadBytes, -1);
        door.Set(doorinfo::kDownloadBytes, 123456);
        door.Set(doorinfo::kTimesCalled, 5);
        door.Set(doorinfo::kMinutesLeft, -15);
        door.Set(doorinfo::kNodeNumber, 2);
        door.Set(doorinfo::kBaudRate, 38400);
        BoardConfig& board = Caller().BoardConfig;
        board.Set(boardconfig::kBoardName, "The Board");
        board.Set(boardconfig::kSysopName, "Sysop");
        board.Set(boardconfig::kBbsLocation, "Here");
        board.Set(boardconfig::ComputerTypeName(0), "IBM PC");
        board.Set(boardconfig::ComputerTypeName(2), "Amiga");
        // Slots 0, 2 and the last one are filled and slot 1 stays unset, which gives both ends of
        // the table and an empty entry to look up.
        board.Set(boardconfig::ComputerTypeName(boardconfig::kComputerTypeCount - 1), "Last");
    }
    ~Macros() override {
        ResetCallerRecord();
        ResetDoorOptions();
    }

    // ExpandMacros changes its argument, so the input is copied into a Text first and the test's
    // own string stays as it was.
    static std::string Expand(const std::string& in) {
        Text text = in;
        ExpandMacros(text);
        return text.Str();
    }

    TestMachine& machine() { return machine_; }

private:
    TestMachine machine_;
};

struct Case {
    std::string in;
    std::string out;
};

void CheckAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Text text = c.in;
        ExpandMacros(text);
        // The input goes into the failure message, since the cases of a table share this one
        // check.
        EXPECT_EQ(text, c.out) << "'" << c.in << "'";
    }
}

TEST_F(Macros, EveryMacroGivesItsValue) {
    // With Local set, @BAUD@ would give a word in place of the line speed the table expects.
    Options().Local = false;
    CheckAll({
        {"@USERNAME@", "Ann Example"},
        {"@LOCATION@", "Springfield"},
        {"@BOARDNAME@", "The Board"},
        {"@SYSOP@", "Sysop"},
        {"@BBSLOCATION@", "Here"},
        {"@KITVERSION@", "2.67"},
        {"@SECLEVELS@", "65535"},
        {"@PHONENR@", "555-0100"},
        {"@LASTTIME@", "23:15"},
        {"@LASTDATE@", "01-04-97"},
        {"@LASTCONF@", "3"},
        {"@MPOSTED@", "11"},
        {"@MRECIVED@", "12"},
        {"@UPS@", "13"},
        {"@DOWNS@", "14"},
        {"@RATIO@", "15"},
        {"@RATIOTYPE@", "files only"},
        {"@COMPUTERTYPE@", "Amiga"},
        {"@TIMEDAY@", "90"},
        {"@TOPUPCPS@", "1600"},
        {"@TOPDOWNCPS@", "1700"},
        {"@DOWNBDAY@", "2147483647"},
        {"@UPK@", "-1"},
        {"@DOWNK@", "123456"},
        {"@CALLS@", "5"},
        {"@TIMELEFT@", "-15"},
        {"@DATE@", "Sun 1997-01-05"},
        {"@TIME@", "9:05:07"},
        {"@NODENR@", "2"},
        {"@BAUD@", "38400"},
        {"a@MOREOFF@b@MOREON@c", "abc"},
        {"@CLS@word", "word"},
    });
}

TEST_F(Macros, NamesMatchWithoutRegardToCaseAndTailsStayWhole) {
    CheckAll({
        {"@username@", "Ann Example"},
        {"@UserName@, hello", "Ann Example, hello"},
        {"@BBSLOCATION@@SYSOP@", "HereSysop"},
        {"[@UPS@/@DOWNS@]", "[13/14]"},
    });
}

TEST_F(Macros, ExpansionStopsAtTheFirstUnknownName) {
    // An @ that opens no known name ends the whole scan. In "@UPS@ @NOSUCH@ @DOWNS@" the first
    // macro has already become 13, while @DOWNS@ stays although it is valid. In "mail me@home
    // @UPS@" the text between the first two signs is "home ", which is no macro, so @UPS@ is left
    // too.
    CheckAll({
        {"@", "@"},
        {"end @", "end @"},
        {"@USERNAME@ @", "Ann Example @"},
        {"@X0F@USERNAME@", "@X0F@USERNAME@"},
        {"@UPS@ @NOSUCH@ @DOWNS@", "13 @NOSUCH@ @DOWNS@"},
        {"@USERNAME", "@USERNAME"},
        {"@" + std::string(25, 'A') + "@UPS@", "@" + std::string(25, 'A') + "@UPS@"},
        {"@" + std::string(20, 'A') + "@UPS@", "@" + std::string(20, 'A') + "@UPS@"},
        {"mail me@home @UPS@", "mail me@home @UPS@"},
    });
}

TEST_F(Macros, OnlyTheFirstUpperCaseClearToEndOfLineIsReplaced) {
    // Unlike the ordinary names, this one is matched with its case, and a second occurrence stays
    // as text. In the middle row it stands between two ordinary macros and both still expand: x,
    // 13, the erase sequence, 14.
    CheckAll({
        {"@CLREOL@a@CLREOL@", E + "[0Ka@CLREOL@"},
        {"x@UPS@@CLREOL@@DOWNS@", "x13" + E + "[0K14"},
        {"@clreol@", "@clreol@"},
    });
}

TEST_F(Macros, BaudInLocalMode) {
    Options().Local = true;
    EXPECT_EQ(Expand("@BAUD@"), "Local");
}

TEST_F(Macros, AValueHoldingAMacroNameIsNotExpandedAgain) {
    Caller().DoorInfo.Set(doorinfo::kUserName, "@USERNAME@");
    // The scan has to resume behind the inserted value. If it looked inside, the @UPS@ in this
    // location would turn into 13; a user name that contains its own macro could expand without
    // end.
    Caller().DoorInfo.Set(doorinfo::kLocation, "a@b@UPS@");
    EXPECT_EQ(Expand("@USERNAME@ @CALLS@"), "@USERNAME@ 5");
    EXPECT_EQ(Expand("@LOCATION@ @CALLS@"), "a@b@UPS@ 5");
    Caller().DoorInfo.Set(doorinfo::kUserName, "@USERNAME@@USERNAME@@USERNAME@");
    EXPECT_EQ(Expand("@USERNAME@"), "@USERNAME@@USERNAME@@USERNAME@");
}

TEST_F(Macros, TypesOutsideTheirTablesGiveNothing) {
    struct TypeCase {
        uint16_t ratioType, computerType;
        const char* ratio;
        const char* computer;
    };
    // Ratio types 0 to 3 and computer types 0 to 34 have entries. Type 1 is inside the computer
    // table but was never given a name, so it is as empty as 35 or 65535. The trailing @UPS@ shows
    // that an empty value does not stop the scan the way an unknown name does.
    for (TypeCase c : {TypeCase{0, 0, "files+bytes", "IBM PC"}, TypeCase{2, 1, "bytes only", ""},
                       TypeCase{3, 34, "disabled", "Last"}, TypeCase{4, 35, "", ""},
                       TypeCase{65535, 65535, "", ""}}) {
        Caller().DoorInfo.Set(doorinfo::kRatioType, c.ratioType);
        Caller().DoorInfo.Set(doorinfo::kComputerType, c.computerType);
        EXPECT_EQ(Expand("@RATIOTYPE@|@COMPUTERTYPE@|@UPS@"), std::string(c.ratio) + "|" + c.computer + "|13")
            << c.ratioType << " " << c.computerType;
    }
}

TEST_F(Macros, MissingHostFilesGiveDefinedValuesAndTheExpansionGoesOn) {
    // No host file has been written here, so both call counts come out empty, while the conference
    // name falls back on the one already in the caller record.
    Caller().ConferenceName = "Before";
    EXPECT_EQ(Expand("@TOTALSCALLS@/@TODAYCALLS@/@CONFNAME@/@UPS@"), "//Before/13");
}

TEST_F(Macros, HostFilesAreReadAtEveryUse) {
    CallStatistics statistics;
    statistics.Set(callstatistics::kTotalCalls, -5);
    statistics.Set(callstatistics::kTodayCalls, 65000);
    // Turns a record into its raw bytes, the form in which the host files hold it; two conference
    // records are simply joined end to end.
    auto bytes = [](const auto& record) { return std::string(record.Bytes().begin(), record.Bytes().end()); };
    machine().WriteFile("PCX/BBS.DAT", bytes(statistics));
    ConferenceRecord first, second;
    first.Set(conference::kName, "Main");
    second.Set(conference::kName, "Games");
    machine().WriteFile("PCX/CONFER.CFG", bytes(first) + bytes(second));
    Caller().HomeDir = "C:\\PCX\\";
    // Conference numbers count from 1: 2 picks the second record, Games, and 1 further down picks
    // Main.
    Caller().DoorInfo.Set(doorinfo::kConference, 2);
    EXPECT_EQ(Expand("@TOTALSCALLS@/@TODAYCALLS@/@CONFNAME@"), "-5/65000/Games");

    // The file changes between two expansions, so a count remembered from the first one would
    // still give -5.
    statistics.Set(callstatistics::kTotalCalls, 6);
    machine().WriteFile("PCX/BBS.DAT", bytes(statistics));
    Caller().DoorInfo.Set(doorinfo::kConference, 1);
    EXPECT_EQ(Expand("@TOTALSCALLS@ @CONFNAME@"), "6 Main");
}

TEST_F(Macros, ClearScreenReachesTheScreensBeforeTheText) {
    FakePortDriver driver;
    Options().Local = false;
    // The clear sequence can be seen only when it goes out through an open port, so the kit's port
    // is opened on the fake driver first.
    comm::OpenPortAsIs(Kit().port, 0, 5000, 5000);
    EXPECT_EQ(Expand("@CLS@word"), "word");
    EXPECT_EQ(driver.sent, "\x1b[2J\x1b[H");
    driver.sent.clear();
    // DoorWrite expands macros itself. The clear must go out once, and ahead of the word, or it
    // would wipe what was just written.
    DoorWrite("@CLS@word");
    EXPECT_EQ(driver.sent, "\x1b[2J\x1b[Hword");
    // The port belongs to the shared kit state and the driver to this test alone, so the port is
    // closed before the driver goes out of scope.
    comm::ClosePort(Kit().port);
    ResetKitState();
}

TEST_F(Macros, ResultsAreCutAt255) {
    std::string name(30, 'n');
    Caller().DoorInfo.Set(doorinfo::kUserName, name);
    std::string head(245, 'x');
    // The input is exactly 255 characters, 245 and a 10-character macro, but the 30-character name
    // has room for only its first 10.
    EXPECT_EQ(Expand(head + "@USERNAME@"), head + name.substr(0, 10));
    // Here the name fits and the tail pays for it: 200 and 30 leave 25 of the 45 characters behind
    // the macro.
    EXPECT_EQ(Expand(head.substr(0, 200) + "@USERNAME@" + std::string(45, 't')),
              head.substr(0, 200) + name + std::string(25, 't'));
    // A macro cut in two by the limit is no macro: it stays as text.
    EXPECT_EQ(Expand(std::string(250, 'x') + "@USERNAME@"), std::string(250, 'x') + "@USER");
}

}  // namespace

