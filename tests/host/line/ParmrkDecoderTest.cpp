#include "host/line/ParmrkDecoder.h"

#include <gtest/gtest.h>

#include "host/line/Splits.h"

namespace {

using namespace host::line;
namespace received = pc::received;

TEST(ParmrkDecoder, MarksSplitAtEveryByte) {
    struct Case {
        const char* name;
        ParityCheck parity;
        std::string input;
        ReceivedBytes expected;
    };
    const Case cases[] = {
        {"plain data", ParityCheck::Off, "ab", {{'a', 0}, {'b', 0}}},
        {"FFh FFh is a data FFh", ParityCheck::Off, "\xFF\xFFz", {{0xFF, 0}, {'z', 0}}},
        {"FFh 00h 00h is a break", ParityCheck::Off, std::string("a\xFF\0\0b", 5),
         {{'a', 0}, {0, received::kBreak}, {'b', 0}}},
        {"a marked byte without parity is a framing error", ParityCheck::Off, std::string("\xFF\0q", 3),
         {{'q', received::kFramingError}}},
        {"a marked byte with parity checked is a parity error", ParityCheck::On, std::string("\xFF\0q\xFF\xFF", 5),
         {{'q', received::kParityError}, {0xFF, 0}}},
    };
    for (const Case& c : cases) {
        ParmrkDecoder decoder;
        ReceivedBytes out;
        std::string way;
        ForEverySplit(
            c.input,
            [&](const std::string& name) {
                if (!way.empty()) {
                    EXPECT_EQ(out, c.expected) << c.name << " (" << way << ")";
                }
                decoder = ParmrkDecoder();
                decoder.SetParityCheck(c.parity);
                out.clear();
                way = name;
            },
            [&](std::string_view piece) { decoder.Decode(piece, out); });
        EXPECT_EQ(out, c.expected) << c.name << " (" << way << ")";
    }
}

}  // namespace
