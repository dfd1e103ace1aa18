#include "door/interact/FileDisplay.h"

#include <optional>

#include "comm/Port.h"
#include "door/core/CallerRecord.h"
#include "door/core/DoorOptions.h"
#include "door/core/DoorOutput.h"
#include "door/core/KitState.h"
#include "door/interact/KeyInput.h"
#include "support/runtime/DosCalls.h"
#include "support/runtime/InOut.h"
#include "support/share/ShareTextFile.h"

namespace door {
namespace {

namespace runtime = support::runtime;
namespace share = support::share;

constexpr size_t kLongestName = 79;
constexpr int kOpenAttempts = 101;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kMorePrompt[] = "More [Y/n] >";
constexpr char kEraseToEndOfLine[] = "\x1b[K";  // EL

// A name that does not fit is not cut: the cut name could be another file.
bool Exists(const std::string& path) { return path.size() <= kLongestName && support::runtime::FileExists(path); }

std::optional<std::string> ChooseFile(const std::string& name) {
    if (Exists(name)) return name;
    if (Options().Ansi && Exists(name + ".ANS")) return name + ".ANS";
    if (Exists(name + ".ASC")) return name + ".ASC";
    return std::nullopt;
}

// Other nodes may be showing or rewriting the same file at the same moment.
bool OpenShared(share::ShareTextFile& file, const std::string& path) {
    share::AssignShared(file, path, share::OthersMayRead::Yes, share::OthersMayWrite::Yes);
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        runtime::Reset(file, runtime::IoCheck::Deferred);
        if (runtime::IoResult() == 0) return true;
    }
    return false;
}

bool CarrierLost() {
    return Options().CarrierCheck && Kit().port != nullptr && !comm::CarrierPresent(*Kit().port);
}

// Eof looks at the next character, so after it the buffer holds that character.
char NextCharacter(share::ShareTextFile& file) { return char(file.bufferPointer[file.bufferPosition]); }

void SkipLineMark(share::ShareTextFile& file) {
    if (runtime::Eof(file)) return;
    runtime::ReadChar(file);
    if (!runtime::Eof(file) && NextCharacter(file) == kLineFeed) runtime::ReadChar(file);
}

enum class Answer { GoOn, Stop };

Answer AskForMore() {
    DoorSaveCursor();
    DoorWrite(kMorePrompt);
    uint8_t key = GetKey();
    // A line shorter than the prompt would leave the prompt's tail standing.
    DoorRestoreCursor();
    DoorWrite(kEraseToEndOfLine);
    if (key == 'N' || key == 'n') {
        DoorNewLine();
        return Answer::Stop;
    }
    return Answer::GoOn;
}

bool PageFull(uint8_t lines) {
    uint16_t pageLength = Caller().DoorInfo.Get(doorinfo::kPageLength);
    return lines >= uint16_t(pageLength - 1);
}

}  // namespace

void ShowFile(const std::string& name, MorePrompts morePrompts) {
    std::optional<std::string> path = ChooseFile(name);
    if (!path) return;
    share::ShareTextFile file;
    if (!OpenShared(file, *path)) return;

    uint8_t lines = 0;  // since the last prompt; wraps as the counter always has
    // One end-of-file test after each character says both whether the file goes
    // on and, since it leaves the next character in the buffer, whether a line ends.
    bool more = !runtime::Eof(file);
    while (more && !CarrierLost()) {
        char character = runtime::ReadChar(file);
        // One character per write, so codes and macros in the file are never expanded.
        DoorWrite(std::string_view(&character, 1));
        more = !runtime::Eof(file);
        if (more && NextCharacter(file) != kCarriageReturn) continue;
        SkipLineMark(file);
        DoorNewLine();
        ++lines;
        if (morePrompts == MorePrompts::Yes && PageFull(lines)) {
            if (AskForMore() == Answer::Stop) {
                runtime::Close(file);
                PurgeBoth();
                return;
            }
            lines = 0;
        }
        more = !runtime::Eof(file);
    }
    runtime::Close(file);
}

}  // namespace door
