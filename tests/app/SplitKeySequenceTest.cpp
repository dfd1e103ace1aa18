// A caller's cursor and editing keys reach the built door split across two
// reads of its line, as a slow or mobile link delivers them: ESC in one, the
// rest up to 50 ms later. Each must still be one key in the form's first
// field, for every kind of sequence the key decoder knows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fixtures/RealDoor.h"
#include "fixtures/VtermScreen.h"

namespace {

constexpr char kEsc[] = "\x1b";
constexpr char kPrompt[] = "Handle: ";
constexpr char kNextPrompt[] = "Realname: ";
constexpr int kFieldRow = 12;
constexpr int kQuietMs = 300;

struct SplitKey {
    const char* kind;
    std::string before;  // typed into the field first, in one write
    std::string rest;    // the sequence after its ESC, sent in a read of its own
    std::string after;   // typed with the rest
    std::string field;   // what the field then holds (typing overwrites)
};

const SplitKey kKeys[] = {
    {"CSI letter (Left)", "ab", "[D", "X", "aX"},
    {"CSI letter with parameters (Ctrl+Left)", "ab", "[1;5D", "X", "aX"},
    {"SS3 (application keypad Left)", "ab", "OD", "X", "aX"},
    {"VT220 ~ key (Home)", "ab", "[1~", "X", "Xb"},
    {"VT220 ~ key with parameters (Shift+Del)", "abc\x1b[H", "[3;2~", "", "bc"},
    {"Linux console function key (F1, no key of the door's)", "ab", "[[A", "X", "abX"},
};

const int kGapsMs[] = {0, 20, 50};

// The text in a field of the form's first row on the caller's screen, up
// to its fill characters or its end.
std::string FieldText(const std::string& received, const std::string& prompt) {
    VtermScreen screen;
    screen.FeedCp437(received, VtermScreen::Wrap::Immediate);
    std::string row;
    for (int column = 1; column <= screen.Columns(); ++column) {
        char32_t glyph = screen.Cell(column, kFieldRow).glyph;
        row += glyph < 0x80 ? char(glyph) : '\0';
    }
    size_t start = row.find(prompt + "[");
    if (start == std::string::npos) return "(no " + prompt + "on row " + std::to_string(kFieldRow) + ")";
    start += prompt.size() + 1;
    std::string text = row.substr(start, row.find_first_of(std::string("]\0", 2), start) - start);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(SplitKeySequence, AKeyWhoseBytesComeUpTo50MsApartIsOneKey) {
    if (!RealDoor::Built()) GTEST_SKIP() << "build/varnoll is not built";
    DoorFolder folder(1);
    for (const SplitKey& key : kKeys) {
        for (int gapMs : kGapsMs) {
            SCOPED_TRACE(std::string(key.kind) + ", " + std::to_string(gapMs) + " ms apart");
            RealDoor door(folder, 0);
            ASSERT_TRUE(door.WaitFor(kPrompt));
            door.Type(key.before);
            ASSERT_TRUE(door.WaitFor(key.before.substr(0, 2)));
            door.Type(kEsc);
            if (gapMs > 0) usleep(useconds_t(gapMs) * 1000);
            door.Type(key.rest + key.after);
            ASSERT_TRUE(door.WaitFor(key.after));
            while (door.ReadSome(kQuietMs)) {
            }
            EXPECT_EQ(FieldText(door.Received(), kPrompt), key.field);
        }
    }
}

// A lone ESC is still Esc once the door's short look for the rest is over:
// what follows later is typed text. The form ends its field on Esc, its
// answer dropped, so the later bytes land in the next field.
TEST(SplitKeySequence, ALoneEscThatNothingFollowsIsEsc) {
    if (!RealDoor::Built()) GTEST_SKIP() << "build/varnoll is not built";
    DoorFolder folder(1);
    RealDoor door(folder, 0);
    ASSERT_TRUE(door.WaitFor(kPrompt));
    door.Type("ab");
    ASSERT_TRUE(door.WaitFor("ab"));
    door.Type(kEsc);
    usleep(400'000);
    door.Type("[D");
    ASSERT_TRUE(door.WaitFor("D"));
    while (door.ReadSome(kQuietMs)) {
    }
    EXPECT_EQ(FieldText(door.Received(), kPrompt), "");
    EXPECT_EQ(FieldText(door.Received(), kNextPrompt), "[D");
}

}  // namespace
