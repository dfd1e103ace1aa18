/*
 * Learns whether the caller's terminal draws UTF-8 by printing a character at column 1 and reading
 * back where the cursor went. Start must come first, because it sets the deadline that AdvanceTo
 * tests. Receive then feeds the caller's bytes through a small parser, and bytes that may be part
 * of an answer wait in partial_ until it is complete or the pattern breaks. The first result, from
 * an answer or from the deadline, is final.
 */
#include "host/line/CharsetProbe.h"

#include <algorithm>

namespace host::line {
namespace {

constexpr uint8_t kEscape = 0x1B;
// From column 1: 'é' is one glyph in UTF-8, two ("├⌐") in CP437.
constexpr const char* kProbe = "\r\xC3\xA9\x1B[6n";
constexpr int kColumnAfterUtf8 = 2;
constexpr int kMaximumNumber = 9999;

bool IsDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

std::string CharsetProbe::Start(uint64_t nowUs) {
    deadlineUs_ = nowUs + kProbePatienceUs;
    return kProbe;
}

std::string CharsetProbe::Erase() { return "\r\x1B[K"; }

void CharsetProbe::Receive(const ReceivedBytes& bytes, ReceivedBytes& kept) {
    for (ReceivedByte received : bytes) {
        // Bytes behind the answer in the same read are the caller's typing and pass straight
        // through.
        if (found_)
            kept.push_back(received);
        else
            Take(received, kept);
    }
}

// The answer is ESC [ row ; column R. Anything else the caller typed is theirs.
void CharsetProbe::Take(ReceivedByte received, ReceivedBytes& kept) {
    uint8_t byte = received.byte;
    bool fits = received.marks == 0;
    Parse next = Parse::Idle;
    switch (parse_) {
        case Parse::Idle: fits = fits && byte == kEscape; next = Parse::Escape; break;
        case Parse::Escape: fits = fits && byte == '['; next = Parse::Bracket; break;
        case Parse::Bracket:
        case Parse::Row:
            // At least one digit must come before the ';'. The row is checked for form but not
            // stored, since only the column tells the sets apart.
            fits = fits && (IsDigit(byte) || (parse_ == Parse::Row && byte == ';'));
            next = byte == ';' ? Parse::Column : Parse::Row;
            break;
        case Parse::Column:
            fits = fits && (IsDigit(byte) || (byte == 'R' && column_ > 0));
            if (fits && byte == 'R') {
                // ESC[1;2R gives column 2 and so UTF-8; ESC[1;3R gives 3 and so CP437, as does any
                // other column.
                found_ = column_ == kColumnAfterUtf8 ? Charset::Utf8 : Charset::Cp437;
                partial_.clear();
                parse_ = Parse::Idle;
                return;
            }
            // The cap keeps a long run of digits from overflowing: the largest step is 9999 * 10 +
            // 9.
            if (fits) column_ = std::min(column_ * 10 + (byte - '0'), kMaximumNumber);
            next = Parse::Column;
            break;
    }
    if (!fits) {
        // This has to come before the retry below. It sets parse_ to Idle, where an unmarked ESC
        // fits, so Take calls itself once at most. After ESC ESC, the first goes back to the
        // caller's input and the second may start the answer.
        GiveBack(kept);
        // The byte that broke the pattern may begin an answer itself.
        if (parse_ == Parse::Idle && byte == kEscape && received.marks == 0) {
            Take(received, kept);
            return;
        }
        kept.push_back(received);
        return;
    }
    partial_.push_back(received);
    parse_ = next;
}

void CharsetProbe::GiveBack(ReceivedBytes& kept) {
    kept.insert(kept.end(), partial_.begin(), partial_.end());
    partial_.clear();
    column_ = 0;
    parse_ = Parse::Idle;
}

void CharsetProbe::AdvanceTo(uint64_t nowUs, ReceivedBytes& kept) {
    if (found_ || nowUs < deadlineUs_) return;
    GiveBack(kept);
    found_ = Charset::Cp437;
}

}  // namespace host::line
