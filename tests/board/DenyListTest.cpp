// The sysop's deny list: what a line may say, and which callers each entry holds back.
#include "board/DenyList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace ip = boost::asio::ip;

TEST(DenyList, EntriesMatchTheirAddressesAndRangesInBothFamilies) {
    board::DenyList::Read read = board::DenyList::Parse(
        "# callers who flooded us\n"
        "192.0.2.7\n"
        "  198.51.100.0/24   # a whole network\r\n"
        "\n"
        "2001:db8::/32\n"
        "::1\n"
        "203.0.113.128/25\n");
    ASSERT_TRUE(read.list) << read.error;
    EXPECT_EQ(read.list->Size(), 5u);
    struct Case {
        const char* caller;
        bool denied;
    };
    const Case cases[] = {
        {"192.0.2.7", true},          {"192.0.2.8", false},
        {"198.51.100.0", true},       {"198.51.100.255", true},
        {"198.51.101.0", false},      {"::ffff:198.51.100.9", true},  // IPv4 on an IPv6 socket
        {"2001:db8:ffff::1", true},   {"2001:db9::1", false},
        {"::1", true},                {"::2", false},
        {"203.0.113.127", false},     {"203.0.113.128", true},
        {"203.0.113.255", true},      {"127.0.0.1", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(read.list->Denies(ip::make_address(test.caller)), test.denied) << test.caller;
}

TEST(DenyList, PrefixZeroHoldsBackEveryoneOfItsFamily) {
    board::DenyList::Read read = board::DenyList::Parse("0.0.0.0/0\n");
    ASSERT_TRUE(read.list) << read.error;
    EXPECT_TRUE(read.list->Denies(ip::make_address("203.0.113.1")));
    EXPECT_TRUE(read.list->Denies(ip::make_address("::ffff:203.0.113.1")));
    EXPECT_FALSE(read.list->Denies(ip::make_address("2001:db8::1")));
}

TEST(DenyList, ALineThatIsNoAddressOrRangeRefusesTheListWithItsNumber) {
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"192.0.2.1\nexample.org\n", "line 2: example.org is not"},
        {"192.0.2.0/33\n", "line 1: 192.0.2.0/33 is not"},
        {"2001:db8::/129\n", "line 1: 2001:db8::/129"},
        {"192.0.2.0/\n", "line 1: 192.0.2.0/ is not"},
        {"192.0.2.0/2x\n", "line 1:"},
        {"192.0.2.0/-1\n", "line 1:"},
        {"\n\n192.0.2.300\n", "line 3: 192.0.2.300"},
        {"192.0.2.1 192.0.2.2\n", "line 1:"},
    };
    for (const Case& test : cases) {
        board::DenyList::Read read = board::DenyList::Parse(test.text);
        EXPECT_FALSE(read.list) << test.text;
        EXPECT_NE(read.error.find(test.says), std::string::npos) << test.text << ": " << read.error;
    }
}

TEST(DenyList, AnEmptyOrCommentOnlyTextDeniesNoOne) {
    for (const char* text : {"", "\n", "# nobody yet\n", "   \t\r\n"}) {
        board::DenyList::Read read = board::DenyList::Parse(text);
        ASSERT_TRUE(read.list) << read.error;
        EXPECT_EQ(read.list->Size(), 0u);
        EXPECT_FALSE(read.list->Denies(ip::make_address("192.0.2.1")));
    }
}

}  // namespace
