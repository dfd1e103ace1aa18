#include "door/interact/StatusBar.h"

#include <string>

#include "door/core/CallerRecord.h"
#include "door/core/DoorTitle.h"
#include "door/core/StatusLines.h"
#include "door/interact/MinutesLeft.h"
#include "support/format/Format.h"

namespace door {
namespace {

namespace info = doorinfo;

constexpr uint8_t kFirstPage = 1;
constexpr uint8_t kLastPage = 9;
constexpr int kScreenColumns = 80;
constexpr char kHighlightMarker = '^';
constexpr char kMarker = 4;                // the diamond
constexpr uint8_t kMarkerGreen = 138;      // blinking light green
constexpr uint8_t kMarkerRed = 140;        // blinking light red
constexpr uint8_t kFlagColumn = 78;        // inside "Vip [ ]" and "Chat [ ]"
constexpr uint8_t kKillColumn = 62;        // inside "Kill User [ ]"
constexpr uint8_t kNumberColumn = 7;       // inside "LvL [" and "Min ["
constexpr uint8_t kCallerPage = 1, kCountsPage = 2;
constexpr int32_t kBytesPerMb = 1000000;
constexpr char kArrowUp = 24, kArrowDown = 25, kArrowRight = 26, kArrowLeft = 27;
constexpr char kBox[] = "\xC4\xC4";

uint8_t statusPage = 0;

struct Rows {
    std::string first, second;
};

std::string Number(int32_t value, uint8_t width) { return support::FormatNumber(value, width).Str(); }
std::string Text(std::string_view text, uint8_t width) { return support::PadText(text, width, ' ').Str(); }

int32_t Field(info::Word field) { return Caller().DoorInfo.Get(field); }
int32_t Field(info::Long field) { return Caller().DoorInfo.Get(field); }
std::string Field(info::String field) { return Caller().DoorInfo.Get(field); }
bool Flag(info::Byte field) { return Caller().DoorInfo.Get(field) != 0; }
int32_t Mb(info::Long field) { return Field(field) / kBytesPerMb; }

Rows CallerPage() {
    return {" User [^" + Text(Field(info::kUserName), 30) + "^][^" + Text(Field(info::kLocation), 30) +
                "^]  Vip [ ]",
            " Comment [^" + Text(Field(info::kComment), 45) + "^]  Help F5-F8   Chat [ ]"};
}

Rows CountsPage() {
    return {" LvL [^" + Number(Field(info::kSecurityLevel), 3) + "^] UL(#/Mb) [^" + Number(Field(info::kUploads), 5) +
                "^/^" + Number(Mb(info::kUploadBytes), 5) + "^] Posted  [^" +
                Number(Field(info::kMessagesPosted), 5) + "^] Calls [^" + Number(Field(info::kTimesCalled), 5) + "^]",
            " Min [^" + Number(MinutesLeftNow(), 3) + "^] DL(#/Mb) [^" + Number(Field(info::kDownloads), 5) + "^/^" +
                Number(Mb(info::kDownloadBytes), 5) + "^] Recived [^" + Number(Field(info::kMessagesReceived), 5) +
                "^] Kill User [ ]"};
}

Rows BytesPage() {
    int16_t fileCredit = int16_t(Caller().DoorInfo.Get(info::kFileCredit));
    return {" UL Week [^" + Number(Field(info::kWeekUploadBytes), 11) + "^]      UL Month [^" +
                Number(Field(info::kMonthUploadBytes), 11) + "^]      Byte Cred [^" +
                Number(Field(info::kByteCredit), 11) + "^]",
            " DL Week [^" + Number(Field(info::kWeekDownloadBytes), 11) + "^]      UL Month [^" +
                Number(Field(info::kMonthDownloadBytes), 11) + "^]      File Cred [^" + Number(fileCredit, 11) + "^]"};
}

Rows LinePage() {
    return {" Baud rate  [^" + Number(Field(info::kBaudRate), 5) + "^] Top UL CPS [^" +
                Number(Field(info::kTopUploadCps), 4) + "^] Lastdate [^" + Field(info::kLastDate) +
                "^] First date [^" + Field(info::kFirstDate) + "^]",
            " Lock rate [^" + Number(Field(info::kLockRate), 6) + "^] Top DL CPS [^" +
                Number(Field(info::kTopDownloadCps), 4) + "^] Lasttime [^" + Field(info::kLastTime) +
                "^] Birthdate  [^" + Field(info::kBirthDate) + "^]"};
}

Rows AltKeysPage() {
    return {" Alt: [^C^]hat    Send [^G^]arbage    [^H^]ang Up    [^Q^]uit Door    Clean [^S^]creen",
            "      [^T^]ype File    [^Z^]end File  [^J^]ump 2 Dos [^L^]ockout"};
}

Rows ArrowKeysPage() {
    return {std::string(" Shift: [^") + kArrowUp + "^] Inc Time 1 Min    [^" + kArrowRight +
                "^] Inc Time 5 Min    To Inc Acx 5 [^Page Up^]",
            std::string("        [^") + kArrowDown + "^] Dec Time 1 Min    [^" + kArrowLeft +
                "^] Dec Time 5 Min    To Dec Acx 5 [^Page Down^]"};
}

Rows EditKeysPage() {
    return {" Shift: [^Insert^] Toggle Vip  User    [^Home^] Will Send Bell To Wpke User Up ;)",
            "        [^Delete^] Toggle Kill User    [^End^]  Toggle 25/43/50 Screen Lines Mode"};
}

Rows FunctionKeysPage() {
    return {" [^F1^]..[^F4^] Information  [^F5^] Help: Alt Keys  [^F6^] Help: Arrow/PgUp/PgDn Keys",
            " [^F7^] Help: Ins/Home/Del/End Keys  [^F9^] About Door  [^F10^] Removes The Bar"};
}

Rows AboutPage() {
    return {DoorTitle().Str(),
            std::string(kBox) + " ^[BRAViO v2.67]^ door kit \xFA F1-F4 caller \xFA F5-F8 keys \xFA F10 hides " + kBox};
}

Rows PageRows(uint8_t page) {
    switch (page) {
        case 1: return CallerPage();
        case 2: return CountsPage();
        case 3: return BytesPage();
        case 4: return LinePage();
        case 5: return AltKeysPage();
        case 6: return ArrowKeysPage();
        case 7: return EditKeysPage();
        case 8: return FunctionKeysPage();
        default: return AboutPage();
    }
}

// A row longer than the screen would wrap into the next row, or for the second
// row into the door's window, so what passes the last column is dropped. The
// highlight switches are all kept, so the highlight ends as it would have.
std::string FitToScreen(std::string_view row) {
    std::string fitted;
    int columns = 0;
    for (char character : row) {
        if (character != kHighlightMarker && columns++ >= kScreenColumns) continue;
        fitted += character;
    }
    return fitted;
}

void DrawMarker(uint8_t colour, uint8_t column, uint8_t row) {
    WriteStatusText(colour, StatusLineColours().back, column, row, std::string_view(&kMarker, 1));
}

bool Showing(uint8_t page) { return StatusShown() && statusPage == page; }

// A flag that is off leaves a space in the normal colour where the marker stood.
void UpdateMarker(info::Byte flag, uint8_t page, uint8_t colour, uint8_t column, uint8_t row) {
    if (!Showing(page)) return;
    if (Flag(flag)) return DrawMarker(colour, column, row);
    WriteStatusText(StatusLineColours().text, StatusLineColours().back, column, row, " ");
}

void UpdateNumber(int32_t value, uint8_t row) {
    if (!Showing(kCountsPage)) return;
    const StatusColours& colours = StatusLineColours();
    WriteStatusText(colours.highlight, colours.back, kNumberColumn, row, Number(value, 3));
}

void DrawMarkers(uint8_t page) {
    if (page == kCallerPage && Flag(info::kVipFlag)) DrawMarker(kMarkerGreen, kFlagColumn, 1);
    if (page == kCallerPage && Flag(info::kChatFlag)) DrawMarker(kMarkerRed, kFlagColumn, 2);
    if (page == kCountsPage && Flag(info::kKillFlag)) DrawMarker(kMarkerRed, kKillColumn, 2);
}

}  // namespace

void ShowStatusPage(uint8_t page) {
    if (page == kHideStatusBar) return HideStatusLines();
    if (page < kFirstPage || page > kLastPage) return;
    Rows rows = PageRows(page);
    ShowStatusLines(FitToScreen(rows.first), FitToScreen(rows.second));
    DrawMarkers(page);
    statusPage = page;
}

uint8_t StatusPage() { return statusPage; }

void UpdateVipMarker() { UpdateMarker(info::kVipFlag, kCallerPage, kMarkerGreen, kFlagColumn, 1); }
void UpdateKillMarker() { UpdateMarker(info::kKillFlag, kCountsPage, kMarkerRed, kKillColumn, 2); }
void UpdateSecurityLevel() { UpdateNumber(Field(info::kSecurityLevel), 1); }
void UpdateMinutesLeft() { UpdateNumber(MinutesLeftNow(), 2); }
void ResetStatusBar() { statusPage = 0; }

}  // namespace door
