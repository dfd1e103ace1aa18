#include "host/monitor/MonitorProtocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using host::Monochrome;

// A picture of no cells is its header alone; a cursor shape or a monochrome
// byte the protocol has no meaning for makes it no picture, left where it is.
TEST(MonitorProtocol, AHeaderOutsideTheProtocolIsNoPicture) {
    struct Case {
        char cursor, monochrome;
        std::optional<Monochrome> taken;  // none: no picture
    };
    const Case cases[] = {
        {0, 0, Monochrome::No}, {2, 1, Monochrome::Yes}, {3, 0, std::nullopt}, {0, 2, std::nullopt},
        {0, '\xFF', std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string sent{'P', 3, 0, 0, 0, 0, c.cursor, c.monochrome};
        std::string bytes = sent;
        bool broken = false;
        auto picture = host::monitor::TakePicture(bytes, broken);
        std::optional<Monochrome> taken;
        if (picture) taken = picture->monochrome;
        EXPECT_EQ(taken, c.taken) << int(c.cursor) << " " << int(c.monochrome);
        EXPECT_EQ(broken, !c.taken);
        EXPECT_EQ(bytes, c.taken ? "" : sent);
    }
}

}  // namespace
