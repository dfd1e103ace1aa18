#include "door/interact/SysopKey.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "comm/Timers.h"
#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/core/KitState.h"
#include "door/core/StatusLines.h"
#include "door/interact/KeyCodes.h"
#include "door/interact/KeyInput.h"
#include "door/interact/ScreenLines.h"
#include "door/interact/StatusBar.h"
#include "fixtures/DoorEnding.h"
#include "fixtures/KeyScript.h"
#include "fixtures/RemoteDoor.h"
#include "fixtures/VtermScreen.h"
#include "pc/bios/BiosDataArea.h"
#include "pc/devices/keyboard/Keyboard.h"
#include "pc/devices/speaker/Speaker.h"
#include "pc/devices/video/Video.h"
#include "pc/machine/Memory.h"
#include "support/console/Console.h"

namespace {

namespace info = door::doorinfo;
using Key = pc::keyboard::Key;

constexpr uint8_t kShift = pc::keyboard::kLeftShift, kAlt = pc::keyboard::kAlt;
constexpr uint8_t kGreenMarker = 0xFA, kRedMarker = 0xFC;  // blinking light green, light red on the back colour
bool hungUp = false;

Key Extended(uint8_t scan, uint8_t shift = 0) { return {0, scan, shift}; }
const Key kF1 = Extended(0x3B), kF2 = Extended(0x3C), kF5 = Extended(0x3F), kF10 = Extended(0x44);
const Key kAltC = Extended(0x2E, kAlt), kAltQ = Extended(0x10, kAlt), kAltH = Extended(0x23, kAlt);
const Key kAltG = Extended(0x22, kAlt), kAltT = Extended(0x14, kAlt), kAltS = Extended(0x1F, kAlt);
const Key kAltJ = Extended(0x24, kAlt), kAltL = Extended(0x26, kAlt), kAltZ = Extended(0x2C, kAlt);

// What a key did, as the sysop and the board see it.
struct Effect {
    bool consumed = false;
    int level = 0, minutes = 0, vip = 0, kill = 0;
    std::optional<std::vector<unsigned>> tones = std::vector<unsigned>{};  // none: not looked at
    std::string sent;
    std::optional<int> exitCode;
    bool hungUp = false;
};

// A remote door with a caller at level 100 and 60 minutes, page 1 of the bar shown.
class SysopKeys : public RemoteDoor {
protected:
    SysopKeys() {
        door::Kit().Ports.hangUp = [] { hungUp = true; };
        door::Caller().StartHour = 12;
        door::Caller().StartMinute = 0;
    }

    void Prepare(uint8_t page, int level, int minutes, int vip, int kill) {
        hungUp = false;
        support::runtime::ResetTermination();
        door::Caller().DoorInfo.Set(info::kSecurityLevel, uint16_t(level));
        door::Caller().MinutesLeftAtStart = int16_t(minutes);
        door::Caller().DoorInfo.Set(info::kVipFlag, uint8_t(vip));
        door::Caller().DoorInfo.Set(info::kKillFlag, uint8_t(kill));
        door::ShowStatusPage(page);
        driver.sent.clear();
    }

    // The key as a key wait meets it: read from the keyboard (which sets the
    // shift flags), then offered to the hot keys.
    Effect Press(Key key) {
        size_t tonesBefore = pc::speaker::Tones().size();
        machine.PressKey(key);
        Effect effect;
        std::optional<DoorEnding> ending = RunUntilTheDoorEnds([&] {
            uint8_t code = door::ReadLocalKey();
            effect.consumed = door::SysopKey(code);
        });
        if (ending) effect.exitCode = ending->code;
        const door::DoorInfo& record = door::Caller().DoorInfo;
        effect.level = record.Get(info::kSecurityLevel);
        effect.minutes = door::Caller().MinutesLeftAtStart;
        effect.vip = record.Get(info::kVipFlag);
        effect.kill = record.Get(info::kKillFlag);
        for (size_t i = tonesBefore; i < pc::speaker::Tones().size(); ++i)
            effect.tones->push_back(pc::speaker::Tones()[i].hertz);
        effect.sent = driver.sent;
        effect.hungUp = hungUp;
        return effect;
    }
};

const std::vector<unsigned> kClick = {200};

TEST_F(SysopKeys, EveryHotKeyInOneTable) {
    struct Case {
        const char* what;
        Key key;
        uint8_t page;
        int level, minutes, vip, kill;
        Effect expected;
        // the status cells that show the change: row and column zero-based, text, attribute (0: any)
        int row = -1, column = 0;
        std::string cells = "";
        uint8_t attribute = 0;
    };
    const Case cases[] = {
        {"F1", kF1, 5, 100, 60, 0, 0, {true, 100, 60}, 0, 0, " User [", 0},
        {"F5", kF5, 1, 100, 60, 0, 0, {true, 100, 60}, 0, 0, " Alt: [C]hat", 0},
        {"Shift+Ins sets VIP", Extended(0x52, kShift), 1, 100, 60, 0, 0, {true, 100, 60, 1, 0, kClick}, 0, 77, "\x04",
         kGreenMarker},
        {"Shift+Ins clears VIP", Extended(0x52, kShift), 1, 100, 60, 1, 0, {true, 100, 60, 0, 0, kClick}, 0, 77, " ",
         0x70},
        {"Shift+Home rings the caller's bell", Extended(0x47, kShift), 1, 100, 60, 0, 0,
         {true, 100, 60, 0, 0, std::nullopt, "\a"}},  // the local screen beeps its own way
        {"Shift+PgUp", Extended(0x49, kShift), 2, 100, 60, 0, 0, {true, 105, 60, 0, 0, kClick}, 0, 6, "105", 0x74},
        {"Shift+PgUp on 253", Extended(0x49, kShift), 2, 253, 60, 0, 0, {true, 255, 60, 0, 0, kClick}, 0, 6, "255"},
        {"Shift+PgDn on 3", Extended(0x51, kShift), 2, 3, 60, 0, 0, {true, 0, 60, 0, 0, kClick}, 0, 6, "  0"},
        {"Shift+PgDn on a level above 255", Extended(0x51, kShift), 2, 300, 60, 0, 0, {true, 0, 60, 0, 0, kClick}},
        {"Shift+Up", Extended(0x48, kShift), 2, 100, 60, 0, 0, {true, 100, 61, 0, 0, kClick}, 1, 6, " 61", 0x74},
        {"Shift+Up at 999", Extended(0x48, kShift), 2, 100, 999, 0, 0, {true, 100, 999, 0, 0, kClick}},
        {"Shift+Down at 0", Extended(0x50, kShift), 2, 100, 0, 0, 0, {true, 100, 0, 0, 0, kClick}, 1, 6, "  0"},
        {"Shift+Right on 997", Extended(0x4D, kShift), 2, 100, 997, 0, 0, {true, 100, 999, 0, 0, kClick}, 1, 6, "999"},
        {"Shift+Left on 3", Extended(0x4B, kShift), 2, 100, 3, 0, 0, {true, 100, 0, 0, 0, kClick}, 1, 6, "  0"},
        {"Shift+Right, page 1 shown", Extended(0x4D, kShift), 1, 100, 60, 0, 0, {true, 100, 65, 0, 0, kClick}, 0, 0,
         " User ["},
        {"Alt-S clears both screens", kAltS, 1, 100, 60, 0, 0, {true, 100, 60, 0, 0, {}, door::kClearScreen}},
        {"Alt-H hangs up", kAltH, 1, 100, 60, 0, 0, {false, 100, 60, 0, 0, {}, "", 0, true}},
        {"Alt-L locks out", kAltL, 1, 100, 60, 0, 0, {false, 0, 60, 0, 0, {}, "locked out\r\n", 0, true}},
        // not hot keys: the program gets them
        {"Up", Extended(0x48), 2, 100, 60, 0, 0, {false, 100, 60}, 1, 6, " 60"},
        {"PgUp", Extended(0x49), 2, 100, 60, 0, 0, {false, 100, 60}, 0, 6, "100"},
        {"Ins", Extended(0x52), 1, 100, 60, 0, 0, {false, 100, 60}},
        {"Alt-Z", kAltZ, 1, 100, 60, 0, 0, {false, 100, 60}},
        {"a letter", Key{'q', 0x10, 0}, 1, 100, 60, 0, 0, {false, 100, 60}},
    };
    machine.WriteFile("LOCKOUT.ASC", "locked out\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(c.page, c.level, c.minutes, c.vip, c.kill);
        Effect effect = Press(c.key);
        EXPECT_EQ(effect.consumed, c.expected.consumed);
        EXPECT_EQ(effect.level, c.expected.level);
        EXPECT_EQ(effect.minutes, c.expected.minutes);
        EXPECT_EQ(effect.vip, c.expected.vip);
        EXPECT_EQ(effect.kill, c.expected.kill);
        if (c.expected.tones) {
            EXPECT_EQ(effect.tones, c.expected.tones);
        }
        EXPECT_EQ(effect.sent, c.expected.sent);
        EXPECT_EQ(effect.exitCode, c.expected.exitCode);
        EXPECT_EQ(effect.hungUp, c.expected.hungUp);
        if (c.row >= 0) {
            EXPECT_EQ(machine.ScreenText(c.row, c.column, int(c.cells.size())), c.cells);
            if (c.attribute) {
                EXPECT_EQ(machine.ScreenAttribute(c.row, c.column), c.attribute);
            }
        }
    }
}

// A headless node has no terminal to shell out on, even with a viewer attached.
TEST_F(SysopKeys, AltJWithoutASysopTerminalLeavesANoticeOnTheLocalScreenAlone) {
    Prepare(1, 100, 60, 0, 0);
    Effect effect = Press(kAltJ);
    EXPECT_TRUE(effect.consumed);
    EXPECT_EQ(effect.sent, "") << "the caller sees nothing";
    EXPECT_EQ(effect.exitCode, std::nullopt);
    bool shown = false;
    for (int row = 0; row < 25; ++row)
        shown = shown || machine.ScreenText(row, 0, 80).find("No DOS shell: this node has no sysop terminal.") != std::string::npos;
    EXPECT_TRUE(shown);
}

TEST_F(SysopKeys, F10HidesTheBarAndAnyPageBringsItBack) {
    Prepare(1, 100, 60, 0, 0);
    EXPECT_TRUE(Press(kF10).consumed);
    EXPECT_FALSE(door::StatusShown());
    EXPECT_TRUE(Press(kF10).consumed) << "already hidden";
    EXPECT_TRUE(Press(kF2).consumed);
    EXPECT_TRUE(door::StatusShown());
    EXPECT_EQ(machine.ScreenText(0, 0, 6), " LvL [");
}

TEST_F(SysopKeys, ShiftDelSweepsTheSpeakerDownWhenTheMarkGoesOnAndUpWhenItComesOff) {
    for (int kill : {0, 1}) {
        SCOPED_TRACE(kill ? "coming off" : "going on");
        Prepare(2, 100, 60, 0, kill);
        Effect effect = Press(Extended(0x53, kShift));
        EXPECT_TRUE(effect.consumed);
        EXPECT_EQ(effect.kill, 1 - kill);
        ASSERT_EQ(effect.tones->size(), 2001u) << "every hertz from 2000 to 4000";
        unsigned first = effect.tones->front(), last = effect.tones->back();
        EXPECT_NEAR(first, kill ? 2000 : 4000, 5);
        EXPECT_NEAR(last, kill ? 4000 : 2000, 5);
        EXPECT_FALSE(pc::speaker::Sounding());
        EXPECT_EQ(machine.ScreenText(1, 61, 1), kill ? " " : "\x04");
        if (!kill) {
            EXPECT_EQ(machine.ScreenAttribute(1, 61), kRedMarker);
        }
    }
}

TEST_F(SysopKeys, AltGSendsEightToTwentyTwoRandomCharacters) {
    std::string all;
    for (int press = 0; press < 20; ++press) {
        Prepare(1, 100, 60, 0, 0);
        Effect effect = Press(kAltG);
        EXPECT_TRUE(effect.consumed);
        EXPECT_GE(effect.sent.size(), 8u);
        EXPECT_LE(effect.sent.size(), 22u);
        for (char character : effect.sent) {
            EXPECT_GE(uint8_t(character), 33);
            EXPECT_LE(uint8_t(character), 254);
        }
        all += effect.sent;
    }
    EXPECT_GT(std::set<char>(all.begin(), all.end()).size(), 50u) << "not one character over and over";
}

TEST_F(SysopKeys, AltQThrowsTheCallerOutWithACountdownAndKeepsTheCall) {
    door::Options().Ansi = true;
    door::Caller().BoardConfig.Set(door::boardconfig::kBoardName, "The Board");
    Prepare(1, 100, 60, 0, 0);
    comm::CalibrateDelay();
    uint64_t before = pc::clock::NowUs();
    Effect effect = Press(kAltQ);
    EXPECT_EQ(effect.exitCode, 1);
    EXPECT_FALSE(effect.hungUp);
    EXPECT_EQ(effect.level, 100);
    std::string expected = std::string(door::kClearScreen) + "\a\r\nThe Sysop is throwing you out of the door!\r\n" +
                           "Standby as control returns to The Board\r\n5 4 3 2 1 Poff!";
    EXPECT_NE(effect.sent.find(expected), std::string::npos) << effect.sent;
    EXPECT_GE(pc::clock::NowUs() - before, 5 * 200'000u) << "five steps of 200 ms";
}

TEST_F(SysopKeys, ShiftEndSwitchesBetween25AndTheEightByEightFontUnderTheStatusRows) {
    struct Case {
        pc::video::VideoAdapter adapter;
        int manyRows;
    };
    for (const Case& c : {Case{pc::video::VideoAdapter::Vga, 50}, Case{pc::video::VideoAdapter::Ega, 43},
                          Case{pc::video::VideoAdapter::Cga, 25}}) {
        SCOPED_TRACE(c.manyRows);
        pc::video::ResetVideo(c.adapter);
        support::console::ResetConsole();
        door::ResetStatusLines();
        door::ResetScreenLines();
        Prepare(2, 100, 60, 0, 0);
        support::console::SetTextAttribute(0x1E);
        for (int rows : {c.manyRows, 25}) {
            EXPECT_TRUE(Press(Extended(0x4F, kShift)).consumed);
            EXPECT_EQ(pc::PeekByte(pc::bda::At(pc::bda::kScreenRowsMinusOne)) + 1, rows);
            EXPECT_EQ(support::console::WindowTop(), 3) << "kept under the status rows";
            EXPECT_EQ(support::console::WindowBottom(), rows);
            EXPECT_EQ(support::console::TextAttribute(), 0x1E);
            EXPECT_EQ(machine.ScreenText(0, 0, 6), " LvL [") << "the page drawn again";
        }
    }
}

TEST_F(SysopKeys, AltTShowsTheFileTheSysopNamesOrNothingOnEsc) {
    machine.WriteFile("NOTE.TXT", "a note\r\n");
    for (std::string typed : {std::string("NOTX\bE.TXT\r"), std::string("NOTE.TXT\x1b"), std::string("NONE\r")}) {
        SCOPED_TRACE(typed);
        Prepare(1, 100, 60, 0, 0);
        for (char character : typed) pc::keyboard::TypeKey({uint8_t(character), 0, 0});
        Effect effect = Press(kAltT);
        EXPECT_TRUE(effect.consumed);
        EXPECT_EQ(effect.sent, typed == "NOTX\bE.TXT\r" ? "\r\na note\r\n" : "");
        EXPECT_EQ(machine.ScreenText(0, 0, 7), " User [") << "the status page is back";
        EXPECT_FALSE(pc::keyboard::PeekKey()) << "the prompt took every key";
    }
}

TEST_F(SysopKeys, ChatShowsEachSidesTextInItsColourAndTheFormGoesOn) {
    door::Options().Ansi = true;
    door::BoardConfig& board = door::Caller().BoardConfig;
    board.Set(door::boardconfig::kChatColourSysop, "\x1b[1;33m");
    board.Set(door::boardconfig::kChatColourCaller, "\x1b[1;36m");
    // DOS cuts CHATSTART to eight letters, as the board's file is named.
    machine.WriteFile("CHATSTAR.ASC", "chat on\r\n");
    // The Esc that ended the chat is echoed too; an ANSI file's own first
    // sequence starts over after it.
    machine.WriteFile("CHATEND.ASC", "\x1b[0mchat off\r\n");
    const std::string sysop = "\x1b[1;33m", caller = "\x1b[1;36m";
    Prepare(1, 100, 60, 0, 0);
    KeyScript script(driver, {kAltC, "hi", Key{'y', 0x15, 0}, kF2, Key{'o', 0x18, 0}, "\x7f", "\r",
                              Key{27, 0x01, 0}, "x"});
    EXPECT_EQ(door::GetKey(), 'x') << "the form goes on after the chat";
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(driver.sent, "chat on\r\n" + caller + "h" + caller + "i" + sysop + "y" + sysop + "o" + "\x1b[1D " + caller +
                               "\b" + "\r\n" + caller + "\r" + sysop + "\x1b" + "\x1b[0mchat off\r\n");
    EXPECT_EQ(machine.ScreenText(0, 0, 6), " LvL [") << "F2 worked during the chat";
    // Both screens show "hiy" in the writers' colours, the o erased.
    VtermScreen terminal;
    terminal.Feed(driver.sent);
    std::string text;
    for (int column = 1; column <= 4; ++column) text += char(terminal.Cell(column, 2).glyph);
    EXPECT_EQ(text, "hiy ");
    EXPECT_EQ(terminal.Cell(1, 2).foreground, 3) << "the caller's cyan, PC numbering";
    EXPECT_EQ(terminal.Cell(3, 2).foreground, 6) << "the sysop's brown, bright: yellow";
    int row = 0;
    while (row < 24 && machine.ScreenText(row, 0, 4) != "hiy ") ++row;
    ASSERT_EQ(machine.ScreenText(row, 0, 4), "hiy ");
    EXPECT_EQ(machine.ScreenAttribute(row, 0) & 0x0F, 0x0B) << "the caller's light cyan";
    EXPECT_EQ(machine.ScreenAttribute(row, 2) & 0x0F, 0x0E) << "the sysop's yellow";
}

TEST_F(SysopKeys, ACallerWhoHangsUpDuringTheChatEndsTheDoorWithNinetyNine) {
    Prepare(1, 100, 60, 0, 0);
    KeyScript script(driver, {kAltC, "hel"});
    auto* fake = &driver;
    pc::AddCheckPointHook([fake] {
        if (fake->sent.find("l") != std::string::npos) fake->carrier = false;
    });
    std::optional<DoorEnding> ending = RunUntilTheDoorEnds([] { door::GetKey(); });
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->code, 99);
}

}  // namespace
