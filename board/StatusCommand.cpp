#include "board/StatusCommand.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/BoardOptions.h"

namespace board {
namespace {

// The board answers within its doors' patience; this is room on a loaded machine.
constexpr int kAnswerSeconds = 5;
constexpr const char* kNotRead = "?";

struct Connection {
    int descriptor = -1;
    int error = 0;
};

Connection Connect(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return {-1, errno};
    timeval patience{kAnswerSeconds, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        close(descriptor);
        return {-1, error};
    }
    return {descriptor, 0};
}

// The request out, then the answer until the board closes. A board that
// refuses without reading the request may end the stream with a reset after
// its line; what came is the answer all the same.
std::string Exchange(int descriptor) {
    std::string request = std::string(kStatusRequest) + "\n";
    ssize_t sent = send(descriptor, request.data(), request.size(), MSG_NOSIGNAL);
    (void)sent;
    std::string answer;
    char buffer[16384];
    for (;;) {
        ssize_t count = recv(descriptor, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return answer;
        answer.append(buffer, size_t(count));
    }
}

std::string ConnectFault(const std::filesystem::path& home, const std::filesystem::path& path, int error) {
    if (error == ENOENT || error == ECONNREFUSED)
        return "no board is running in " + home.string() + " (nothing listens at " + path.string() + ")";
    if (error == EACCES || error == EPERM)
        return path.string() + ": " + std::strerror(error) + ": only the board's own user may ask";
    return path.string() + ": " + std::strerror(error);
}

// Columns on a terminal: UTF-8 continuation bytes take none.
size_t Width(const std::string& text) {
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string CutToWidth(const std::string& text, size_t columns) {
    size_t width = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if ((text[at] & 0xC0) == 0x80) continue;
        if (width++ == columns) return text.substr(0, at);
    }
    return text;
}

std::string Padded(const std::string& text, size_t width, bool right) {
    std::string padding(width > Width(text) ? width - Width(text) : 0, ' ');
    return right ? padding + text : text + padding;
}

constexpr size_t kColumns = 6;
using Row = std::array<std::string, kColumns>;
constexpr std::array<bool, kColumns> kRightAligned{true, false, false, false, true, false};

Row Cells(const NodeStatus& node) {
    std::string field = node.field.empty() ? kNotRead : node.field;
    return {std::to_string(node.number),  EscapeText(node.caller),
            EscapeText(node.line),        EscapeText(node.address),
            std::to_string(node.inCall.count() / 60), EscapeText(field)};
}

}  // namespace

StatusQuery AskBoard(const std::vector<std::string>& arguments) {
    BoardHome found = FindBoardHome(arguments);
    if (found.home.empty()) return {std::nullopt, found.error, kStatusBadArguments};
    std::filesystem::path path = ControlSocketPath(found.home);
    if (path.native().size() >= sizeof(sockaddr_un::sun_path))
        return {std::nullopt,
                path.string() + " is longer than a socket's " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
                    " bytes: the board has no status socket",
                kStatusNoBoard};
    Connection connection = Connect(path);
    if (connection.descriptor < 0)
        return {std::nullopt, ConnectFault(found.home, path, connection.error), kStatusNoBoard};
    std::string answer = Exchange(connection.descriptor);
    close(connection.descriptor);
    StatusAnswer decoded = DecodeStatus(answer);
    if (!decoded.status) return {std::nullopt, path.string() + ": " + decoded.error, kStatusNoBoard};
    return {decoded.status, "", kStatusListed};
}

std::string StatusTable(const BoardStatus& status, int columns) {
    std::string summary = std::to_string(status.busy.size()) + " of " + std::to_string(status.nodes) + " nodes busy\n";
    if (status.busy.empty()) return summary;
    std::vector<Row> rows{{"node", "caller", "line", "address", "min", "field"}};
    for (const NodeStatus& node : status.busy) rows.push_back(Cells(node));
    std::array<size_t, kColumns> widths{};
    for (const Row& row : rows)
        for (size_t column = 0; column < kColumns; ++column)
            widths[column] = std::max(widths[column], Width(row[column]));
    std::string table;
    for (const Row& row : rows) {
        std::string line;
        for (size_t column = 0; column < kColumns; ++column) {
            bool last = column + 1 == kColumns;
            line += last ? row[column] : Padded(row[column], widths[column], kRightAligned[column]) + "  ";
        }
        table += (columns > 0 ? CutToWidth(line, size_t(columns)) : line) + "\n";
    }
    return table + summary;
}

int OutputColumns() {
    winsize size{};
    if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

int RunStatusCommand(const std::vector<std::string>& arguments) {
    StatusQuery query = AskBoard(arguments);
    if (!query.status) {
        std::fprintf(stderr, "varnoll-board: %s\n", query.error.c_str());
        return query.exitStatus;
    }
    std::string table = StatusTable(*query.status, OutputColumns());
    std::fwrite(table.data(), 1, table.size(), stdout);
    return kStatusListed;
}

}  // namespace board
