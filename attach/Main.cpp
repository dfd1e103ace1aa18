// varnoll-attach PATH: the screen of a door started with PC_MONITOR=PATH, drawn
// in this terminal as the door's own console draws it, with this terminal's
// keys typed as the door's local keys. Ctrl-] detaches; the door goes on.
// varnoll-attach [--home DIR | --door DIR | --config FILE] NODE finds the
// node's door through the running board; without NODE it lists the nodes.
#include <langinfo.h>
#include <locale.h>
#include <ncurses.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "board/StatusCommand.h"
#include "host/monitor/MonitorProtocol.h"
#include "host/terminal/KeyDecoder.h"
#include "host/terminal/ScreenPainter.h"

namespace {

using namespace host;

constexpr char kDetachKey = 0x1D;  // Ctrl-]
// How long an Esc waits for the rest of a sequence before it counts as the key.
constexpr int kEscapeWaitMs = 25;

volatile sig_atomic_t resized = 0;
void OnResize(int) { resized = 1; }

enum class Ending { Detached, DoorEnded, DoorBroke };

int Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int door = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (door < 0) return -1;
    if (connect(door, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        close(door);
        errno = error;
        return -1;
    }
    return door;
}

bool SendAll(int door, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        ssize_t count = send(door, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        sent += size_t(count);
    }
    return true;
}

class Viewer {
public:
    explicit Viewer(int door) : door_(door) {}

    Ending Run() {
        for (;;) {
            if (resized) {
                resized = 0;
                painter_.TakeNewSize(STDOUT_FILENO);
                if (picture_) painter_.Paint(*picture_);
            }
            pollfd ready[2] = {{door_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            int polled = poll(ready, 2, keys_.empty() ? -1 : kEscapeWaitMs);
            if (polled < 0 && errno != EINTR) return Ending::DoorBroke;
            if (ready[0].revents) {
                if (auto ending = TakePictures()) return *ending;
            }
            if (ready[1].revents || (polled == 0 && !keys_.empty())) {
                if (auto ending = SendKeys(polled == 0 ? InputEnd::Final : InputEnd::More)) return *ending;
            }
        }
    }

    const std::optional<ScreenPicture>& Picture() const { return picture_; }
    ScreenPainter& Painter() { return painter_; }

private:
    std::optional<Ending> TakePictures() {
        char bytes[16384];
        ssize_t count = recv(door_, bytes, sizeof bytes, 0);
        if (count < 0 && errno == EINTR) return std::nullopt;
        if (count <= 0) return Ending::DoorEnded;
        received_.append(bytes, size_t(count));
        bool broken = false;
        std::optional<ScreenPicture> latest;
        while (auto picture = host::monitor::TakePicture(received_, broken)) latest = std::move(picture);
        if (broken) return Ending::DoorBroke;
        if (latest) {
            picture_ = std::move(latest);
            painter_.Paint(*picture_);
        }
        return std::nullopt;
    }

    std::optional<Ending> SendKeys(InputEnd end) {
        char bytes[256];
        ssize_t count = end == InputEnd::Final ? 0 : read(STDIN_FILENO, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR) return std::nullopt;
        if (count < 0 || (count == 0 && end == InputEnd::More)) return Ending::Detached;
        std::string typed(bytes, size_t(count));
        size_t detach = typed.find(kDetachKey);
        keys_ += typed.substr(0, detach);
        for (const pc::keyboard::Key& key : DecodeKeys(keys_, detach == std::string::npos ? end : InputEnd::Final))
            if (!SendAll(door_, host::monitor::EncodeKey(key))) return Ending::DoorEnded;
        if (detach != std::string::npos) return Ending::Detached;
        return std::nullopt;
    }

    int door_;
    ScreenPainter painter_;
    std::optional<ScreenPicture> picture_;
    std::string received_;
    std::string keys_;
};

// ncursesw needs a UTF-8 character type to draw the PC's glyphs.
void ChooseUtf8Locale() {
    setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    setlocale(LC_CTYPE, "C.UTF-8");
}

const char* EndingLine(Ending ending) {
    switch (ending) {
        case Ending::Detached: return "detached; the door goes on";
        case Ending::DoorEnded: return "the door has ended";
        case Ending::DoorBroke: return "the door sent something that is no picture";
    }
    return "";
}

constexpr int kUsageStatus = 2;
constexpr const char* kUsage =
    "usage: varnoll-attach PATH (the door's PC_MONITOR socket)\n"
    "       varnoll-attach [--home DIR | --door DIR | --config FILE] [NODE]\n";

// A socket's path, or a node of the board the options name.
struct Target {
    std::vector<std::string> boardOptions;
    std::string node;  // a node number or a path; empty: list the nodes
    std::string error;
};

Target ReadTarget(const std::vector<std::string>& arguments) {
    Target target;
    if (arguments.empty()) target.error = kUsage;
    for (size_t i = 0; i < arguments.size() && target.error.empty(); ++i) {
        const std::string& word = arguments[i];
        bool option = word == "--home" || word == "--door" || word == "--config";
        if (option && i + 1 < arguments.size()) {
            target.boardOptions.insert(target.boardOptions.end(), {word, arguments[++i]});
        } else if (!option && !word.starts_with("--") && target.node.empty()) {
            target.node = word;
        } else {
            target.error = kUsage;
        }
    }
    return target;
}

bool IsNodeNumber(const std::string& word) {
    return word.size() <= 4 && word.find_first_not_of("0123456789") == std::string::npos;
}

// The node's monitor socket as the running board tells it, into path; -1 then,
// or the exit status when there is nothing to attach to (the nodes listed
// when no node was given).
int NodeSocket(const Target& target, std::string& path) {
    board::StatusQuery query = board::AskBoard(target.boardOptions);
    if (!query.status) {
        std::fprintf(stderr, "varnoll-attach: %s\n", query.error.c_str());
        return query.exitStatus;
    }
    if (target.node.empty()) {
        std::string table = board::StatusTable(*query.status, board::OutputColumns());
        std::fwrite(table.data(), 1, table.size(), stdout);
        std::fprintf(stderr, "varnoll-attach: give a node number or a socket path\n");
        return kUsageStatus;
    }
    int number = std::stoi(target.node);
    for (const board::NodeStatus& node : query.status->busy) {
        if (node.number != number) continue;
        if (node.monitorSocket.empty()) {
            std::fprintf(stderr, "varnoll-attach: node %d's door has no monitor socket\n", number);
            return 1;
        }
        path = node.monitorSocket;
        return -1;
    }
    std::fprintf(stderr, "varnoll-attach: node %d is not in a call (the board has %d nodes)\n", number,
                 query.status->nodes);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Target target = ReadTarget(std::vector<std::string>(argv + 1, argv + argc));
    if (!target.error.empty()) {
        std::fprintf(stderr, "%s", target.error.c_str());
        return kUsageStatus;
    }
    std::string path = target.node.empty() || !IsNodeNumber(target.node) ? target.node : "";
    if (path.empty())
        if (int status = NodeSocket(target, path); status >= 0) return status;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "varnoll-attach: standard input and output must be a terminal\n");
        return 1;
    }
    int door = Connect(path);
    if (door < 0) {
        std::fprintf(stderr, "varnoll-attach: %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    ChooseUtf8Locale();
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
        std::fprintf(stderr, "varnoll-attach: the terminal type (TERM) is unknown\n");
        return 1;
    }
    raw();
    noecho();
    nonl();
    struct sigaction resize {};
    resize.sa_handler = OnResize;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, nullptr);
    Viewer viewer(door);
    viewer.Painter().SetUpColours();
    Ending ending = viewer.Run();
    endwin();
    delscreen(screen);
    close(door);
    if (ending == Ending::DoorEnded && viewer.Picture()) {
        std::string text = PictureText(*viewer.Picture());
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fprintf(stderr, "varnoll-attach: %s: %s\n", path.c_str(), EndingLine(ending));
    return ending == Ending::DoorBroke ? 1 : 0;
}
