#include "app/ApplicationScreens.h"

#include <gtest/gtest.h>

#include <string>

#include "app/Artwork.h"
#include "door/core/DoorOptions.h"
#include "door/core/KitState.h"
#include "door/interact/ColourCodes.h"
#include "fixtures/PcScreen.h"
#include "fixtures/TestMachine.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"

namespace {

using namespace app;

const std::string kDot(1, char(kFillCharacter));

std::string Bracket(int width) {
    std::string text = "[";
    for (int i = 0; i < width; ++i) text += kDot;
    return text + "]";
}

// The form's rows as the caller sees them once the terminal has wrapped each at column 80.
const std::string kFormRows[] = {
    "Handle: " + Bracket(28) + " Realname: " + Bracket(29),
    "Address: " + Bracket(27) + " Zipcode: " + Bracket(4) + " Homephone: " + Bracket(12),
    "What Are You Applying For: " + Bracket(51),
    "Why Do You Wanna Become a Member?: " + Bracket(43),
    "Name Some References: " + Bracket(56),
    "Years Modeming: " + Bracket(2) + "  Age: " + Bracket(2) + std::string(49, ' '),
    "Name Some Boards You Visit: " + Bracket(50),
    "Say What These Expresions Stand For:" + std::string(44, ' '),
    "THG: " + Bracket(17) + "  D0D: " + Bracket(17) + "   DOM: " + Bracket(17) + "   ",
    "RLX: " + Bracket(17) + "  RZR: " + Bracket(17) + "   HBD: " + Bracket(17) + " ",
};

std::string Visible(std::string_view coded) {
    std::string text(coded);
    for (size_t at; (at = text.find("@X")) != std::string::npos;) text.erase(at, 4);
    return text;
}

class ApplicationScreens : public testing::Test {
protected:
    ApplicationScreens() {
        support::console::ResetConsole();
        support::ansi::ResetLocalVideo();
        door::ResetDoorOptions();
        door::ResetExpansionSwitches();
        door::ResetKitState();
        door::Options().Ansi = true;
    }
    ~ApplicationScreens() override { door::ResetDoorOptions(); }
    TestMachine machine;
};

TEST_F(ApplicationScreens, TitleAndFormStandAtTheirRowsAndColumns) {
    ShowTitleScreen("The Group");
    EXPECT_EQ(support::console::WhereRow(), 12);
    EXPECT_EQ(support::console::WhereColumn(), 1);
    DrawForm();
    EXPECT_EQ(machine.ScreenText(0), " " + std::string(79, ' '));
    for (size_t i = 0; i < kLogoLines; ++i) {
        EXPECT_EQ(Visible(kLogo[i]).size(), kLogoWidth);
        EXPECT_EQ(machine.ScreenText(int(1 + i), 0, int(kLogoWidth)), Visible(kLogo[i])) << i;
    }
    EXPECT_EQ(machine.ScreenText(9, 0, 31), "        the apply for The Group");
    EXPECT_EQ(machine.ScreenAttribute(9, 8), 0x07);
    EXPECT_EQ(machine.ScreenAttribute(9, 22), 0x09);
    EXPECT_EQ(machine.ScreenText(10), std::string(80, ' '));
    for (size_t i = 0; i < std::size(kFormRows); ++i) {
        // Rows 12 to 20 are filled to the wrap; the last one ends after its bracket's space.
        ASSERT_EQ(kFormRows[i].size(), i + 1 < std::size(kFormRows) ? 80u : 78u) << i;
        std::string row = kFormRows[i];
        row.resize(80, ' ');
        EXPECT_EQ(machine.ScreenText(int(11 + i)), row) << "row " << 12 + i;
    }
    // Each field's first cell lies inside its bracket, in the bracket's colour.
    for (const FormField& field : kFormFields) {
        SCOPED_TRACE(std::to_string(field.column) + "," + std::to_string(field.row));
        EXPECT_EQ(machine.ScreenText(field.row - 1, field.column - 2, field.width + 2),
                  Bracket(field.width));
        EXPECT_EQ(machine.ScreenAttribute(field.row - 1, field.column - 1), 0x08);
    }
    EXPECT_EQ(machine.ScreenAttribute(11, 0), 0x09);   // "Handle: "
    EXPECT_EQ(machine.ScreenAttribute(12, 55), 0x09);  // "Homephone: "
}

TEST_F(ApplicationScreens, AFinishedAnswerIsShownAsTyped) {
    ShowTitleScreen("G");
    DrawForm();
    ShowFinishedAnswer(kFormFields[0], "@CLS@ |05hi");
    EXPECT_EQ(machine.ScreenText(11, 9, 11), "@CLS@ |05hi");
    EXPECT_EQ(machine.ScreenAttribute(11, 18), 0x08);
    EXPECT_EQ(machine.ScreenText(11, 0, 8), "Handle: ") << "the screen was cleared";
}

TEST(ApplicationTitle, IsCentredIn85Columns) {
    std::string title = TitleText();
    EXPECT_EQ(title.size(), 85u);
    std::string line = std::string(kTitleLine) + std::string(kTitleCredit);
    size_t at = title.find(line);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(at - 1, (84 - line.size()) / 2);
}

}  // namespace

namespace {

// The group's row holds 58 characters after "the apply for "; a longer name is
// cut on screen, so the form's rows stay put.
TEST_F(ApplicationScreens, ALongGroupNameIsCutSoTheFormStaysPut) {
    for (size_t length : {57u, 58u, 59u, 200u}) {
        SCOPED_TRACE(length);
        support::console::ClearWindow();
        std::string name;
        for (size_t i = 0; i < length; ++i) name += char('a' + i % 26);
        ShowTitleScreen(name);
        DrawForm();
        std::string shown = name.substr(0, std::min<size_t>(length, 58));
        EXPECT_EQ(machine.ScreenText(9, 0, int(22 + shown.size())), "        the apply for " + shown);
        EXPECT_EQ(machine.ScreenText(11, 0, 8), "Handle: ");
    }
}

}  // namespace
