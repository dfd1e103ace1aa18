#include "app/Membership.h"

#include <string>
#include <vector>

#include "app/Application.h"
#include "app/ApplicationConfig.h"
#include "app/ApplicationLog.h"
#include "app/ApplicationScreens.h"
#include "door/core/DoorInit.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/core/DoorTitle.h"
#include "door/interact/FileDisplay.h"
#include "door/interact/InputField.h"
#include "door/interact/StatusBar.h"
#include "support/runtime/Termination.h"

namespace app {
namespace {

constexpr uint8_t kAboutPage = 9;
constexpr uint8_t kBlack = 0;
constexpr uint8_t kLogColour = 3;

void FillForm(Application& application) {
    for (size_t index = 0; index < kFieldCount; ++index) {
        const FormField& field = kFormFields[index];
        support::Text& answer = AnswerOf(application, index);
        door::DoorGotoXY(field.column, field.row);
        door::DoorSetForeground(kTypingColour);
        door::InputField(answer, field.width, door::Clear::No, door::UpperCase::No, kFillCharacter);
        ShowFinishedAnswer(field, answer);
    }
}

}  // namespace

void MembershipApplication() {
    ReadApplicationConfig();
    door::DoorInit();
    door::DoorTitle() = TitleText();
    door::ShowStatusPage(kAboutPage);
    door::DoorClearScreen();
    door::DoorNewLine();
    door::ShowFile("DEMO", door::MorePrompts::No);
    door::DoorNewLine();
    // The title screen and the form are drawn in colour whatever the caller's terminal said.
    door::Options().Ansi = true;
    const std::string logName = Config().LogFileName.Str();
    PrepareLog(logName);
    door::DoorClearScreen();
    door::DoorSetBackground(kBlack);
    door::DoorSetForeground(kAnswerColour);
    const std::vector<std::string> spacers(kLogSpacerLines, " ");
    AppendToLog(logName, spacers);
    ShowTitleScreen(Config().GroupName);
    DrawForm();
    Application application;
    FillForm(application);
    door::DoorSetForeground(kLogColour);
    AppendToLog(logName, LogEntry(application, Config().GroupName));
    ShowClosingBanner();
    support::runtime::Halt(door::kLevelNormal);
}

}  // namespace app
