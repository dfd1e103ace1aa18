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
#include "shell/SwapDirectory.h"
#include "support/runtime/Termination.h"

namespace app {
namespace {

constexpr uint8_t kAboutPage = 9;
constexpr uint8_t kBlack = 0;
constexpr uint8_t kLogColour = 3;
constexpr char kWaitingForTheLog[] = "Saving your application, one moment...";
constexpr char kSavedForTheSysop[] = "Your application was saved for the sysop.";
constexpr char kNotSaved[] = "Your application could not be saved; the sysop has been told.";

std::string LogFault(const std::string& logName, uint16_t error) {
    return "node " + std::to_string(door::Options().Node) + ": the log " + logName + " could not be written (error " +
           std::to_string(error) + ")";
}

void WriteSpacers(const std::string& logName) {
    const std::vector<std::string> spacers(kLogSpacerLines, " ");
    if (uint16_t error = AppendToLog(logName, spacers))
        TellTheSysop(LogFault(logName, error) + "; its two spacer lines are missing");
}

// After the closing banner, so that what the caller and the sysop are told stays on the screens.
void ReportWhereItWent(const SavedApplication& saved, const std::string& logName, const std::string& block) {
    switch (saved.where) {
    case SavedIn::Log: return;
    case SavedIn::OwnFile:
        door::DoorWriteLine(kSavedForTheSysop);
        TellTheSysop(LogFault(logName, saved.logError) + "; the application is in " + saved.ownFile);
        return;
    case SavedIn::Nowhere:
        door::DoorWriteLine(kNotSaved);
        TellTheSysop(LogFault(logName, saved.logError) + "; no file could take the application, here it is:", block);
        return;
    }
}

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
    for (const std::string& left : shell::RemoveLeftSwapFiles())
        TellTheSysop("removed " + left + ", the swap file of a door that was ended during its DOS shell");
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
    WriteSpacers(logName);
    ShowTitleScreen(Config().GroupName);
    DrawForm();
    Application application;
    FillForm(application);
    door::DoorSetForeground(kLogColour);
    const std::vector<std::string> entry = LogEntry(application, Config().GroupName);
    SavedApplication saved = SaveApplication(logName, entry, door::Options().Node,
                                             [] { door::DoorWriteLine(kWaitingForTheLog); });
    ShowClosingBanner();
    ReportWhereItWent(saved, logName, LogBlock(entry));
    support::runtime::Halt(door::kLevelNormal);
}

}  // namespace app
