#include "app/ApplicationScreens.h"

#include <string>

#include "app/Artwork.h"
#include "door/core/DoorOutput.h"
#include "support/console/Console.h"
#include "support/format/Format.h"

namespace app {
namespace {

constexpr uint8_t kTitleLocalColour = 8;
constexpr uint8_t kBannerTextColour = 7;
constexpr uint8_t kBannerArtColour = 8;
constexpr uint8_t kTitleWidth = 84;
// What the group's row holds after "        the apply for ".
constexpr size_t kGroupNameRoom = 58;

void Prompt(std::string_view text) {
    door::DoorSetForeground(kPromptColour);
    door::DoorWrite(text);
}

// spacesBefore and spacesAfter go out in the bracket's colour.
void Bracket(uint8_t width, size_t spacesAfter = 0, size_t spacesBefore = 0) {
    door::DoorSetForeground(kBracketColour);
    door::DoorWrite(std::string(spacesBefore, ' ') + "[" + std::string(width, char(kFillCharacter)) + "]" +
                    std::string(spacesAfter, ' '));
}

// What the form shows before each field's bracket and round it, in the order
// of kFormFields; its rows end where the terminal wraps at column 80.
struct FieldLabel {
    std::string_view prompt;
    uint8_t spacesBefore = 0;
    uint8_t spacesAfter = 0;
};
constexpr std::array<FieldLabel, kFieldCount> kFieldLabels{{
    {"Handle: "},
    {" Realname: "},
    {"Address: "},
    {" Zipcode: ", 0, 1},
    {"Homephone: "},
    {"What Are You Applying For:", 1},
    {"Why Do You Wanna Become a Member?: "},
    {"Name Some References: "},
    {"Years Modeming: ", 0, 1},
    {" Age: ", 0, 49},
    {"Name Some Boards You Visit: "},
    {"THG: ", 0, 1},
    {" D0D: ", 0, 1},
    {"  DOM: ", 0, 1},
    {"  RLX: ", 0, 1},
    {" RZR: ", 0, 1},
    {"  HBD: ", 0, 1},
}};
// The row above the acronyms' fields, filled to the wrap.
constexpr std::string_view kAcronymQuestion = "Say What These Expresions Stand For:";
constexpr size_t kFormColumns = 80;

}  // namespace

const std::array<FormField, kFieldCount> kFormFields{{
    {10, 12, 28}, {51, 12, 29}, {11, 13, 27}, {50, 13, 4},  {68, 13, 12}, {29, 14, 51},
    {37, 15, 43}, {24, 16, 56}, {18, 17, 2},  {29, 17, 2},  {30, 18, 50}, {7, 20, 17},
    {33, 20, 17}, {60, 20, 17}, {7, 21, 17},  {33, 21, 17}, {60, 21, 17},
}};

support::Text& AnswerOf(Application& application, size_t index) {
    support::Text* fields[] = {&application.Handle,        &application.RealName,    &application.Address,
                               &application.ZipCode,       &application.HomePhone,   &application.ApplyingFor,
                               &application.WhyMember,     &application.References,  &application.YearsModeming,
                               &application.Age,           &application.BoardsVisited};
    constexpr size_t kNamedFields = std::size(fields);
    return index < kNamedFields ? *fields[index] : application.Acronyms[index - kNamedFields];
}

std::string TitleText() {
    return " " + support::CentreText(std::string(kTitleLine) + std::string(kTitleCredit), kTitleWidth, ' ').Str();
}

void ShowTitleScreen(std::string_view groupName) {
    door::DoorWriteLine(" ");
    support::console::SetForeground(kTitleLocalColour);
    for (std::string_view line : kLogo) door::DoorWriteLine(line);
    door::DoorWrite("@X07        the apply for @X09");
    // The log keeps a longer name whole; on screen it would push the form down.
    std::string_view shown = groupName.substr(0, kGroupNameRoom);
    door::DoorWrite(shown);
    if (shown.size() < kGroupNameRoom) door::DoorWriteLine("");  // a full row has wrapped already
    door::DoorWriteLine("");
}

void DrawForm() {
    for (size_t index = 0; index < kFieldCount; ++index) {
        if (index == kFieldCount - kAcronymCount)
            Prompt(std::string(kAcronymQuestion) + std::string(kFormColumns - kAcronymQuestion.size(), ' '));
        const FieldLabel& label = kFieldLabels[index];
        Prompt(label.prompt);
        Bracket(kFormFields[index].width, label.spacesAfter, label.spacesBefore);
    }
}

void ShowFinishedAnswer(const FormField& field, std::string_view answer) {
    door::DoorSetForeground(kAnswerColour);
    door::DoorGotoXY(field.column, field.row);
    door::DoorWriteVerbatim(answer);
}

void ShowClosingBanner() {
    door::DoorClearScreen();
    door::DoorWriteLine(std::string(26, ' '));
    door::DoorSetForeground(kBannerTextColour);
    door::DoorWriteLine(kBannerDoorLine);
    door::DoorSetForeground(kBannerArtColour);
    for (std::string_view line : kBannerArt) door::DoorWriteLine(line);
    door::DoorSetForeground(kBannerTextColour);
    door::DoorWriteLine(kBannerCredit);
    door::DoorWriteLine("");
}

}  // namespace app
