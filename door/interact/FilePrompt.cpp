#include "door/interact/FilePrompt.h"

#include <string>

#include "door/core/DoorOutput.h"
#include "door/core/StatusLines.h"
#include "door/interact/FileDisplay.h"
#include "door/interact/KeyCodes.h"
#include "door/interact/StatusBar.h"
#include "support/ansi/LocalVideo.h"
#include "support/console/Console.h"
#include "support/format/Format.h"
#include "support/runtime/DosCalls.h"

namespace door {
namespace {

namespace console = support::console;

constexpr size_t kLongestName = 76;
constexpr uint8_t kFirstAccepted = 32, kLastAccepted = 154;
constexpr char kDot = '\xFA';
constexpr char kRule = '\xC4';
constexpr uint8_t kScreenColumns = 80;
constexpr int kNameColumn = 3, kNameRow = 2;

void DrawPrompt() {
    std::string title =
        " " + support::CentreText("[ ^Enter path + filename to display or Esc to quit^ ]", kScreenColumns, kRule).Str();
    ShowStatusLines(title, " [^" + std::string(kLongestName, kDot) + "^]");
}

// Straight from the keyboard: an extended key's leading 0 is ignored, and its
// scan code then comes as a character of its own, as the console gives it.
std::string ReadName() {
    std::string name;
    for (;;) {
        uint8_t key = console::ReadKey();
        if (key == keys::kEnter) return name;
        if (key == keys::kEsc) return {};
        if (key == keys::kBackspace && !name.empty()) {
            name.pop_back();
            console::Write(std::string{'\b', kDot, '\b'});
        } else if (key >= kFirstAccepted && key <= kLastAccepted && name.size() < kLongestName) {
            name += char(key);
            console::Write(std::string_view(&name.back(), 1));
        }
    }
}

}  // namespace

void ShowFileNamedBySysop() {
    DrawPrompt();
    SaveLocalCursor();
    const StatusColours& colours = StatusLineColours();
    console::SetForeground(colours.highlight);
    console::SetBackground(colours.back);
    support::ansi::SetHardwareCursor(kNameColumn, kNameRow);
    std::string name = ReadName();
    RestoreLocalCursor();
    ShowStatusPage(StatusPage());
    if (name.empty() || !support::runtime::FileExists(name)) return;
    DoorNewLine();
    ShowFile(name, MorePrompts::Yes);
}

}  // namespace door
