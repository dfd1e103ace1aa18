// The monitor over a real Unix socket: the PC's screen changed as a door
// changes it, the host's event loop turned as the machine turns it when it
// idles, and a viewer at the other end that reads or does not.
#include "host/monitor/Monitor.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "fixtures/TestMachine.h"
#include "host/events/EventLoop.h"
#include "host/monitor/MonitorProtocol.h"
#include "pc/devices/video/Video.h"

namespace {

// Changes made after the first one the viewer's socket refused: more than
// the four pictures a viewer may have queued, twice over.
constexpr int kChangesWhileFull = 10;

// The machine idling once: pictures go out before the sleep, then what is
// ready moves.
void Idle() {
    host::EventLoopWaiter().SleepUntilEvent(0);
    host::EventLoopWaiter().TakeHostEvents();
}

// The door's screen at its change'th state: the count on the top row.
void ShowChange(int change) {
    std::string text = "change " + std::to_string(change);
    for (size_t column = 0; column < text.size(); ++column)
        pc::video::SetCell(0, int(column), uint16_t(pc::video::kBlankAttribute << 8 | uint8_t(text[column])));
}

std::string TopRow(const host::ScreenPicture& picture) {
    std::string text;
    for (int column = 0; column < picture.columns; ++column) text += char(picture.Cell(0, column) & 0xFF);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

int ConnectTo(const std::string& path) {
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// The door's end of a viewer's connection: the socket named by the monitor's
// path that is not its listener.
int DoorsEnd(const std::string& path) {
    for (int descriptor = 0; descriptor < 1024; ++descriptor) {
        sockaddr_un address{};
        socklen_t length = sizeof address;
        int listening = 1;
        socklen_t size = sizeof listening;
        if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
        if (address.sun_family != AF_UNIX || path != address.sun_path) continue;
        if (getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && !listening) return descriptor;
    }
    return -1;
}

int BytesWaiting(int descriptor) {
    int waiting = 0;
    EXPECT_EQ(ioctl(descriptor, FIONREAD, &waiting), 0);
    return waiting;
}

// What the viewer reads once it reads again, the door idling between reads,
// until the door has nothing more for it (a few turns: each empties its queue
// into a socket the viewer has emptied).
std::string ReadUntilTheDoorHasNoMore(int viewer) {
    std::string stream;
    for (int turn = 0; turn < 50; ++turn) {
        Idle();
        size_t before = stream.size();
        char bytes[65536];
        for (ssize_t count; (count = recv(viewer, bytes, sizeof bytes, MSG_DONTWAIT)) > 0;)
            stream.append(bytes, size_t(count));
        if (stream.size() == before) return stream;
    }
    ADD_FAILURE() << "the door never stops sending";
    return stream;
}

// A viewer that stops reading is never waited for: the door changes its
// screen again and again while the viewer's socket is full. When the viewer
// reads again it gets whole pictures: those its socket held, in order, the
// one it held part of finished, then at once the screen of the moment,
// nothing of what came between.
TEST(Monitor, AViewerThatStopsReadingMissesPicturesAndThenGetsTheScreenOfTheMoment) {
    TestMachine machine;
    std::string path = (machine.Drive() / "door.sock").string();
    ASSERT_TRUE(pc::video::LoadFont8x8()) << "the VGA's 50 rows";
    ShowChange(0);
    ASSERT_EQ(host::StartMonitor(path), "");
    int viewer = ConnectTo(path);
    ASSERT_GE(viewer, 0);
    Idle();
    std::string first = ReadUntilTheDoorHasNoMore(viewer);
    bool broken = false;
    auto opening = host::monitor::TakePicture(first, broken);
    ASSERT_TRUE(opening) << "a new viewer gets the screen at once";
    EXPECT_EQ(TopRow(*opening), "change 0");
    EXPECT_EQ(first.size(), 0u) << "one whole picture";
    // From here the door's end takes as few bytes at once as the kernel
    // allows, less than a picture of 50 rows: its socket fills in the middle
    // of a picture.
    int doorsEnd = DoorsEnd(path);
    ASSERT_GE(doorsEnd, 0);
    int fewest = 1;
    ASSERT_EQ(setsockopt(doorsEnd, SOL_SOCKET, SO_SNDBUF, &fewest, sizeof fewest), 0);

    int firstRefused = 0;
    for (int change = 1; firstRefused == 0; ++change) {
        ASSERT_LT(change, 100000) << "the viewer's socket never filled";
        int waiting = BytesWaiting(viewer);
        ShowChange(change);
        Idle();
        if (BytesWaiting(viewer) == waiting) firstRefused = change;
    }
    int last = firstRefused + kChangesWhileFull;
    for (int change = firstRefused + 1; change <= last; ++change) {
        ShowChange(change);
        Idle();
    }

    std::string stream = ReadUntilTheDoorHasNoMore(viewer);
    std::string shown;
    host::ScreenPicture latest;
    while (auto picture = host::monitor::TakePicture(stream, broken)) {
        shown += TopRow(*picture) + "\n";
        latest = *picture;
    }
    EXPECT_FALSE(broken);
    EXPECT_EQ(stream.size(), 0u) << "the stream ends with a whole picture";

    std::string expected;
    for (int change = 1; change < firstRefused; ++change) expected += "change " + std::to_string(change) + "\n";
    expected += "change " + std::to_string(last) + "\n";
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(TopRow(latest), "change " + std::to_string(last));
    EXPECT_EQ(latest, host::CapturePicture()) << "the last picture is the screen as it is";

    close(viewer);  // the machine's power-off ends the monitor
}

}  // namespace
