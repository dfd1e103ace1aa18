#include "host/line/CharsetProbe.h"

#include <algorithm>

namespace host::line {
namespace {

constexpr uint8_t kEscape = 0x1B;
// From column 1: 'é' is one glyph in UTF-8, two ("├⌐") in CP437; the line is
// erased again right after the request.
constexpr const char* kProbe = "\r\xC3\xA9\x1B[6n\r\x1B[K";
constexpr int kColumnAfterUtf8 = 2;
constexpr int kMaximumNumber = 9999;

bool IsDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

std::string CharsetProbe::Start(uint64_t nowUs) {
    patienceUs_ = nowUs + kProbePatienceUs;
    watchUntilUs_ = patienceUs_ + kLateAnswerUs;
    watching_ = true;
    return kProbe;
}

void CharsetProbe::Receive(const ReceivedBytes& bytes, uint64_t nowUs, ReceivedBytes& kept) {
    for (ReceivedByte received : bytes) {
        if (watching_)
            Take(received, nowUs, kept);
        else
            kept.push_back(received);
    }
}

// The answer is ESC [ row ; column R. Anything else the caller typed is theirs.
void CharsetProbe::Take(ReceivedByte received, uint64_t nowUs, ReceivedBytes& kept) {
    uint8_t byte = received.byte;
    bool fits = received.marks == 0;
    Parse next = Parse::Idle;
    switch (parse_) {
        case Parse::Idle: fits = fits && byte == kEscape; next = Parse::Escape; break;
        case Parse::Escape: fits = fits && byte == '['; next = Parse::Bracket; break;
        case Parse::Bracket:
        case Parse::Row:
            fits = fits && (IsDigit(byte) || (parse_ == Parse::Row && byte == ';'));
            next = byte == ';' ? Parse::Column : Parse::Row;
            break;
        case Parse::Column:
            fits = fits && (IsDigit(byte) || (byte == 'R' && column_ > 0));
            if (fits && byte == 'R') {
                Answered(column_ == kColumnAfterUtf8 ? Charset::Utf8 : Charset::Cp437);
                return;
            }
            if (fits) column_ = std::min(column_ * 10 + (byte - '0'), kMaximumNumber);
            next = Parse::Column;
            break;
    }
    if (!fits) {
        GiveBack(kept);
        // The byte that broke the pattern may begin an answer itself.
        if (byte == kEscape && received.marks == 0) {
            Take(received, nowUs, kept);
            return;
        }
        kept.push_back(received);
        return;
    }
    if (partial_.empty()) partialSinceUs_ = nowUs;
    partial_.push_back(received);
    parse_ = next;
}

// The one answer there is: nothing more is looked for.
void CharsetProbe::Answered(Charset charset) {
    if (!decided_) found_ = charset;
    decided_ = true;
    watching_ = false;
    partial_.clear();
    parse_ = Parse::Idle;
    column_ = 0;
}

void CharsetProbe::GiveBack(ReceivedBytes& kept) {
    kept.insert(kept.end(), partial_.begin(), partial_.end());
    partial_.clear();
    column_ = 0;
    parse_ = Parse::Idle;
}

void CharsetProbe::AdvanceTo(uint64_t nowUs, ReceivedBytes& kept) {
    if (!watching_) return;
    // Within the patience a half answer waits for the rest; after it, only so long.
    bool halfAnswerOver = found_ && !partial_.empty() && nowUs >= partialSinceUs_ + kHalfAnswerUs;
    if (nowUs >= patienceUs_ && !found_) {
        GiveBack(kept);
        found_ = Charset::Cp437;
    }
    if (halfAnswerOver || nowUs >= watchUntilUs_) GiveBack(kept);
    if (nowUs >= watchUntilUs_) watching_ = false;
}

void CharsetProbe::Decide(Charset charset, uint64_t nowUs) {
    if (decided_) return;
    decided_ = true;
    found_ = charset;
    watchUntilUs_ = std::max(watchUntilUs_, nowUs + kLateAnswerUs);
}

uint64_t CharsetProbe::DeadlineUs() const {
    if (!watching_) return UINT64_MAX;
    if (!found_) return patienceUs_;
    if (!partial_.empty()) return std::min(partialSinceUs_ + kHalfAnswerUs, watchUntilUs_);
    return watchUntilUs_;
}

}  // namespace host::line
