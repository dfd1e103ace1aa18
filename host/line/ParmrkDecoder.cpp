/*
 * Turns the driver's marked byte stream into bytes with error marks, one state step per input
 * byte, and appends them to the vector passed in. The state outlives the call, so a decoder must
 * see one device's bytes in the order they were read.
 */
#include "host/line/ParmrkDecoder.h"

namespace host::line {
namespace {

constexpr uint8_t kMark = 0xFF;

}  // namespace

void ParmrkDecoder::Decode(std::string_view bytes, ReceivedBytes& out) {
    for (char c : bytes) {
        uint8_t byte = uint8_t(c);
        switch (parse_) {
            case Parse::Data:
                if (byte == kMark)
                    parse_ = Parse::Mark;
                else
                    out.push_back({byte, 0});
                break;
            case Parse::Mark:
                parse_ = Parse::Data;
                if (byte == kMark)
                    out.push_back({kMark, 0});
                else
                    parse_ = Parse::Marked;  // the 00h of FFh 00h: the byte in error follows
                break;
            case Parse::Marked: {
                parse_ = Parse::Data;
                uint8_t error = parity_ == ParityCheck::On ? pc::received::kParityError : pc::received::kFramingError;
                // With parity checked, FFh 00h 41h gives 41h with kParityError; FFh 00h 00h gives
                // 00h with kBreak, whatever the parity setting.
                out.push_back({byte, byte == 0 ? pc::received::kBreak : error});
                break;
            }
        }
    }
}

}  // namespace host::line
