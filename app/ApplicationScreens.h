#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/Application.h"
#include "support/text/ShortString.h"

// What the application draws through the kit's write path: the title screen,
// the one-screen form, and the closing banner.
namespace app {

inline constexpr uint8_t kFillCharacter = 250;  // the middle dot
inline constexpr uint8_t kPromptColour = 9;
inline constexpr uint8_t kBracketColour = 8;
inline constexpr uint8_t kTypingColour = 7;
inline constexpr uint8_t kAnswerColour = 8;
inline constexpr size_t kFieldCount = 17;

// Where each answer sits: the first character inside its bracket.
struct FormField {
    uint8_t column;
    uint8_t row;
    uint8_t width;
};
extern const std::array<FormField, kFieldCount> kFormFields;
// The answer of field index (in the order of kFormFields).
support::Text& AnswerOf(Application& application, size_t index);

// The title the status bar's about page shows: a space, then the title line
// and its credit centred in 84 columns.
std::string TitleText();

// Rows 1 to 11: a space, the logo, "the apply for" and the group; the cursor
// ends at row 12, column 1.
void ShowTitleScreen(std::string_view groupName);
// Rows 12 to 21, filled to the terminal's wrap at column 80.
void DrawForm();
// One field after the caller finished it: the answer again in dark grey, as typed.
void ShowFinishedAnswer(const FormField& field, std::string_view answer);
void ShowClosingBanner();

}  // namespace app
