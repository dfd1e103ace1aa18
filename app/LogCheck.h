#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

// Reading an application log back: which of its blocks are whole applications
// and where one was torn (cut short by a power loss, or by a door of an older
// version killed while it wrote). Lines of other kinds (the spacer lines, notes
// a sysop added) are passed over.
namespace app {

// One application as the log holds it, whole or torn; its texts are views into the log.
struct LoggedApplication {
    size_t line = 0;                      // where it starts, counted from 1
    size_t byte = 0;                      // its first byte's offset in the log
    std::vector<std::string_view> lines;  // its whole lines, without CR LF: all 59, or fewer when torn
    std::string_view cut;                 // torn at the log's end: what stands of the line it was cut in
    bool Torn() const;
};

// Every application in the log, in the log's order.
std::vector<LoggedApplication> ReadLog(std::string_view log);

struct TornApplication {
    size_t line = 0;   // where it starts, counted from 1
    size_t byte = 0;   // its first byte's offset in the log
    size_t lines = 0;  // how many of its 59 lines are there whole
};

struct LogReport {
    size_t whole = 0;
    std::vector<TornApplication> torn;
};

LogReport CheckLog(std::string_view log);

}  // namespace app
