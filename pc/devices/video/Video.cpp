#include "pc/devices/video/Video.h"

#include "pc/bios/BiosDataArea.h"
#include "pc/machine/Memory.h"

namespace pc::video {
namespace {

// BIOS data area fields the adapter keeps besides those in BiosDataArea.h.
constexpr uint16_t kPageSize = 0x4C;          // word: bytes of one display page
constexpr uint16_t kPageStart = 0x4E;         // word: offset of the active page
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kCrtControllerPort = 0x63;  // word: 3D4h colour, 3B4h monochrome
constexpr uint16_t kCharacterHeight = 0x85;   // word, EGA and later

constexpr uint16_t kColourCrtc = 0x3D4;
constexpr uint16_t kMonochromeCrtc = 0x3B4;
constexpr uint8_t kModeColourNoBurst = 0x02;

// Cursor lines the BIOS sets with a mode: CGA-style 6-7 in colour modes (the
// EGA and VGA BIOS emulate them), 11-12 on the 14-line monochrome font.
constexpr uint8_t kColourCursorStart = 6, kColourCursorEnd = 7;
constexpr uint8_t kMonoCursorStart = 11, kMonoCursorEnd = 12;

constexpr int kEgaFont8x8Rows = 43;
constexpr int kVgaFont8x8Rows = 50;

struct VideoState {
    VideoAdapter adapter = VideoAdapter::Vga;
    uint8_t mode = kModeColour80;  // as set by int 10h 00h, without bit 7
    int rows = kDefaultRows;
    int characterHeight = 16;
};

VideoState state;

uint32_t BdaLinear(uint16_t offset) { return bda::At(offset).Linear(); }

int NativeCharacterHeight(VideoAdapter adapter) {
    switch (adapter) {
        case VideoAdapter::Vga: return 16;
        case VideoAdapter::Ega:
        case VideoAdapter::Mda: return 14;
        case VideoAdapter::Cga: return 8;
    }
    return 8;
}

bool Supports(VideoAdapter adapter, uint8_t mode) {
    bool colour = mode == kModeColour80 || mode == kModeColourNoBurst;
    switch (adapter) {
        case VideoAdapter::Mda: return mode == kModeMonochrome80;
        case VideoAdapter::Cga: return colour;
        case VideoAdapter::Ega:
        case VideoAdapter::Vga: return colour || mode == kModeMonochrome80;
    }
    return false;
}

void Blank() {
    uint32_t base = FarPtr{Segment(), 0}.Linear();
    for (int cell = 0; cell < kColumns * kMaxRows; ++cell)
        memory::SetRawWord(base + uint32_t(cell) * 2, uint16_t(kBlankAttribute << 8 | ' '));
}

// The mode's fields in the BIOS data area; CGA and MDA BIOSes know nothing of
// the row count or the font height, so those stay zero there as on the real ones.
void PublishMode() {
    memory::SetRawByte(BdaLinear(bda::kVideoMode), state.mode);
    memory::SetRawWord(BdaLinear(bda::kScreenColumns), kColumns);
    memory::SetRawWord(BdaLinear(kPageSize), uint16_t(state.rows * kColumns * 2));
    memory::SetRawWord(BdaLinear(kPageStart), 0);
    memory::SetRawByte(BdaLinear(kActivePage), 0);
    memory::SetRawWord(BdaLinear(kCrtControllerPort), IsMonochrome() ? kMonochromeCrtc : kColourCrtc);
    if (!IsEgaOrBetter()) return;
    memory::SetRawByte(BdaLinear(bda::kScreenRowsMinusOne), uint8_t(state.rows - 1));
    memory::SetRawWord(BdaLinear(kCharacterHeight), uint16_t(state.characterHeight));
}

}  // namespace

void ResetVideo(VideoAdapter adapter) {
    state = VideoState{};
    state.adapter = adapter;
    SetMode(adapter == VideoAdapter::Mda ? kModeMonochrome80 : kModeColour80, ClearMemory::Yes);
}

VideoAdapter Adapter() { return state.adapter; }
bool IsEgaOrBetter() { return state.adapter == VideoAdapter::Ega || state.adapter == VideoAdapter::Vga; }

bool SetMode(uint8_t mode, ClearMemory clear) {
    if (!Supports(state.adapter, mode)) return false;
    state.mode = mode;
    state.rows = kDefaultRows;
    state.characterHeight = NativeCharacterHeight(state.adapter);
    if (clear == ClearMemory::Yes) Blank();
    PublishMode();
    for (int page = 0; page < 8; ++page) memory::SetRawWord(BdaLinear(uint16_t(bda::kCursorPosition + page * 2)), 0);
    if (IsMonochrome())
        SetCursorShape(kMonoCursorStart, kMonoCursorEnd);
    else
        SetCursorShape(kColourCursorStart, kColourCursorEnd);
    return true;
}

bool LoadFont8x8() {
    if (!IsEgaOrBetter()) return false;
    state.rows = state.adapter == VideoAdapter::Vga ? kVgaFont8x8Rows : kEgaFont8x8Rows;
    state.characterHeight = 8;
    PublishMode();
    if (CursorRow() >= state.rows) SetCursor(state.rows - 1, CursorColumn());
    SetCursorShape(kColourCursorStart, kColourCursorEnd);
    return true;
}

uint8_t Mode() { return state.mode; }
bool IsMonochrome() { return state.mode == kModeMonochrome80; }
int Rows() { return state.rows; }
int Columns() { return kColumns; }
uint16_t Segment() { return IsMonochrome() ? kMonochromeSegment : kColourSegment; }

FarPtr CellAddress(int row, int column) { return FarPtr{Segment(), uint16_t((row * kColumns + column) * 2)}; }

uint16_t Cell(int row, int column) { return memory::RawWord(CellAddress(row, column).Linear()); }
void SetCell(int row, int column, uint16_t cell) { memory::SetRawWord(CellAddress(row, column).Linear(), cell); }

int CursorRow() { return memory::RawByte(BdaLinear(bda::kCursorPosition + 1)); }
int CursorColumn() { return memory::RawByte(BdaLinear(bda::kCursorPosition)); }

void SetCursor(int row, int column) {
    memory::SetRawByte(BdaLinear(bda::kCursorPosition), uint8_t(column));
    memory::SetRawByte(BdaLinear(bda::kCursorPosition + 1), uint8_t(row));
}

uint8_t CursorStartLine() { return memory::RawByte(BdaLinear(bda::kCursorShape + 1)); }
uint8_t CursorEndLine() { return memory::RawByte(BdaLinear(bda::kCursorShape)); }

void SetCursorShape(uint8_t startLine, uint8_t endLine) {
    memory::SetRawByte(BdaLinear(bda::kCursorShape), endLine);
    memory::SetRawByte(BdaLinear(bda::kCursorShape + 1), startLine);
}

bool CursorVisible() { return !(CursorStartLine() & kCursorHiddenBit) && CursorStartLine() <= CursorEndLine(); }

int CharacterHeight() { return state.characterHeight; }

}  // namespace pc::video
