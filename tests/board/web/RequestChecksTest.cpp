#include "board/web/RequestChecks.h"

#include <gtest/gtest.h>

namespace {

using namespace board::web;

TEST(RequestChecks, HostsThatMayBuildHeaders) {
    struct Case {
        const char* host;
        bool wellFormed;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", true}, {"bbs.example.org", true}, {"[::1]:8080", true}, {"localhost", true},
        {"", false},              {"a b", false},            {"a;b", false},        {"evil.org\r\nX: y", false},
        {"a/b", false},           {"a'b", false},            {":8080", false},      {"localhost:http", false},
        {"a:1:2", false},         {"[::1]x", false},         {"a]b", false},        {"[::1", false},
        {"[a-b]", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HostIsWellFormed(c.host), c.wellFormed) << c.host;
    EXPECT_FALSE(HostIsWellFormed(std::string(256, 'a'))) << "longer than any DNS name";
}

// The caller is the address the nearest proxy added, whatever came before it.
TEST(RequestChecks, TheForwardedCallerIsTheLastAddressListed) {
    struct Case {
        const char* header;
        const char* caller;  // empty: no address
    };
    const Case cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"198.51.100.1, 203.0.113.7", "203.0.113.7"},
        {"evil, 203.0.113.7 ", "203.0.113.7"},
        {"2001:db8::7", "2001:db8::7"},
        {"10.0.0.1,[2001:db8::7]", "2001:db8::7"},
        {"203.0.113.7, evil", ""},
        {"203.0.113.7,", ""},
        {"", ""},
        {"203.0.113.7:4000", ""},
        {"unknown", ""},
    };
    for (const Case& c : cases) {
        auto caller = LastForwardedAddress(c.header);
        EXPECT_EQ(caller ? caller->to_string() : "", c.caller) << c.header;
    }
    EXPECT_EQ(LastListed("a.example, b.example:8443"), "b.example:8443");
    EXPECT_EQ(LastListed(" https "), "https");
}

TEST(RequestChecks, OnLoopbackOnlyLoopbackNamesAreThisBoard) {
    struct Case {
        const char* host;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", true},
        {"127.1.2.3", true},
        {"localhost", true},
        {"LOCALHOST:8080", true},
        {"bbs.localhost:80", true},
        {"[::1]:8080", true},
        {"[::1]", true},
        {"evil.example", false},
        {"evil.example:8080", false},
        {"localhost.evil.example", false},
        {"127.0.0.1.evil.example", false},
        {"192.168.1.2:8080", false},
        {"[::2]:8080", false},
        {"0.0.0.0:8080", false},
        {"localhost:evil.example", false},
        {"[::1]evil.example", false},
        {".localhost", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HostNamesLoopback(c.host), c.loopback) << c.host;
}

TEST(RequestChecks, OnlyThePageOfThisHostMayOpenACall) {
    struct Case {
        const char* origin;
        const char* host;
        bool matches;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
        {"https://bbs.example.org", "bbs.example.org", true},
        {"HTTP://BBS.example.org", "bbs.EXAMPLE.org", true},
        {"http://evil.example", "127.0.0.1:8080", false},
        {"http://127.0.0.1:8081", "127.0.0.1:8080", false},
        {"http://127.0.0.1:8080.evil.example", "127.0.0.1:8080", false},
        {"null", "127.0.0.1:8080", false},
        {"file://", "127.0.0.1:8080", false},
        {"ftp://127.0.0.1:8080", "127.0.0.1:8080", false},
        {"http://", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(OriginMatchesHost(c.origin, c.host), c.matches) << c.origin << " on " << c.host;
}

}  // namespace
