/*
 * Turns a line's description, such as "tcp:listen:2323,utf8", into a LineSpec or a message saying
 * what is wrong with it. The text is split at commas: the first part sets the kind of line and
 * where it leads, and each later part is looked up in kOptions and applied to the same spec. The
 * parsing steps return an error text, empty for success, and ParseLineSpec stops at the first
 * error. LineOptions hands out the table the parser itself uses, so the two cannot differ.
 */
#include "host/line/LineSpec.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace host::line {
namespace {

constexpr uint32_t kLowestBaud = 50;
constexpr uint32_t kHighestBaud = 115200;
constexpr const char* kForms =
    "none, telnet:listen:[HOST:]PORT, tcp:listen:[HOST:]PORT, telnet:fd:N, tcp:fd:N, stdio, pty:PATH, serial:DEVICE";

bool ParseNumber(const std::string& text, unsigned long maximum, unsigned long& value) {
    // Nine digits at most keep std::stoul from throwing, as 999999999 fits in 32 bits. Testing for
    // digits alone refuses the signs and leading spaces that stoul would accept.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    // VALUE is written even when it turns out above the maximum, so use it only after true.
    value = std::stoul(text);
    return value <= maximum;
}

// There is always at least one part, even for empty text, so parts[0] exists. Empty parts are
// kept: "stdio," gives "stdio" and "", and the second is then refused as an unknown option.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

LineSpecResult Fail(std::string error) { return {false, {}, std::move(error)}; }

// "[HOST:]PORT"; HOST may be an IPv6 address in brackets.
std::string ParseListen(const std::string& where, LineSpec& spec) {
    // The last colon separates the port, so the colons inside a bracketed IPv6 address do no harm:
    // "[::1]:80" gives "[::1]" and "80". With no colon at all, spec.host keeps its default.
    size_t colon = where.rfind(':');
    std::string portText = colon == std::string::npos ? where : where.substr(colon + 1);
    if (colon != std::string::npos) {
        std::string host = where.substr(0, colon);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        // Tested after the brackets are off, so "[]:80" is refused just like ":80".
        if (host.empty()) return "empty host in '" + where + "'";
        spec.host = host;
    }
    // Port 0: the system picks a free one, and the line says which once it listens.
    unsigned long port = 0;
    if (!ParseNumber(portText, 65535, port)) return "not a port from 0 to 65535: '" + portText + "'";
    spec.port = uint16_t(port);
    return "";
}

std::string ParseMain(const std::string& main, LineSpec& spec) {
    if (main == "none") return "";
    if (main == "stdio") {
        spec.kind = LineKind::Stdio;
        return "";
    }
    for (auto [prefix, kind] : {std::pair{"telnet:listen:", LineKind::TelnetListen},
                                std::pair{"tcp:listen:", LineKind::TcpListen}}) {
        // A matching prefix settles the kind: an error in the rest is reported as such and no
        // other form is tried.
        if (!main.starts_with(prefix)) continue;
        spec.kind = kind;
        return ParseListen(main.substr(std::string(prefix).size()), spec);
    }
    for (auto [prefix, kind] : {std::pair{"telnet:fd:", LineKind::TelnetFd}, std::pair{"tcp:fd:", LineKind::TcpFd}}) {
        if (!main.starts_with(prefix)) continue;
        spec.kind = kind;
        std::string number = main.substr(std::string(prefix).size());
        unsigned long descriptor = 0;
        // The limit also keeps the cast to int below in range.
        if (!ParseNumber(number, 1'000'000, descriptor)) return "not a descriptor number: '" + number + "'";
        spec.descriptor = int(descriptor);
        return "";
    }
    for (auto [prefix, kind] : {std::pair{"pty:", LineKind::Pty}, std::pair{"serial:", LineKind::Serial}}) {
        if (!main.starts_with(prefix)) continue;
        spec.kind = kind;
        // The path may contain colons but no comma, because the text was split at commas before it
        // got here.
        spec.path = main.substr(std::string(prefix).size());
        if (spec.path.empty()) return std::string("no path after '") + prefix + "'";
        return "";
    }
    return "'" + main + "' is not one of " + kForms;
}

std::string ApplyBaud(const std::string& number, LineSpec& spec) {
    unsigned long baud = 0;
    // The lower bound is tested only once the number has parsed: 49 is refused, 50 and 115200 are
    // accepted.
    if (!ParseNumber(number, kHighestBaud, baud) || baud < kLowestBaud)
        return "baud must be from " + std::to_string(kLowestBaud) + " to " + std::to_string(kHighestBaud) + ": '" +
               number + "'";
    spec.baud = uint32_t(baud);
    return "";
}

// Makes one function for each fixed option, with the field and its value built in. It has the
// shape of ApplyBaud, so both fit the table, and it ignores the text it is given.
template <auto Field, auto Value>
std::string Set(const std::string&, LineSpec& spec) {
    spec.*Field = Value;
    return "";
}

// The form is more than help text: Matches compares against it, and an ending of "=N" is what
// marks an option that takes a value. Options apply in the order given and the later one wins, so
// "utf8,utf8=auto" ends as Auto.
constexpr LineOption kOptions[] = {
    {"baud=N", "the speed the port is left at when the door starts (default 38400)", ApplyBaud},
    {"utf8", "the caller's terminal speaks UTF-8: CP437 is converted both ways, DOS ANSI carried over to its VT rules",
     Set<&LineSpec::charset, CharsetChoice::Utf8>},
    {"utf8=auto", "the terminal is asked at connect whether it speaks UTF-8", Set<&LineSpec::charset, CharsetChoice::Auto>},
    {"pace", "bytes move at the programmed baud rate", Set<&LineSpec::pacing, Pacing::Paced>},
    {"dtr=ignore", "the door's DTR drop does not hang up", Set<&LineSpec::dtr, DtrRule::Ignored>},
};

// The option's name: its form up to and including '=' for a valued option
// ("baud="), the whole form for a fixed one ("utf8=auto").
bool Matches(const LineOption& option, const std::string& text, std::string& value) {
    std::string form = option.form;
    size_t equals = form.find('=');
    // "baud=N" has exactly "N" after its '=' and takes a value; "utf8=auto" has "auto" there and
    // must match whole.
    bool valued = equals != std::string::npos && form.substr(equals + 1) == "N";
    if (!valued) return text == form;
    if (!text.starts_with(form.substr(0, equals + 1))) return false;
    // "baud=9600" gives "9600". "baud=" matches too, with an empty value that ApplyBaud then
    // refuses, while plain "baud" is an unknown option.
    value = text.substr(equals + 1);
    return true;
}

std::string ParseOption(const std::string& text, LineSpec& spec) {
    for (const LineOption& option : kOptions) {
        std::string value;
        if (Matches(option, text, value)) return option.apply(value, spec);
    }
    // The list of forms is built from the table, so a new option shows up in this message by
    // itself.
    std::string forms;
    for (const LineOption& option : kOptions) forms += std::string(forms.empty() ? "" : ", ") + option.form;
    return "unknown option '" + text + "' (" + forms + ")";
}

}  // namespace

LineSpecResult ParseLineSpec(const std::string& text) {
    std::vector<std::string> parts = Split(text, ',');
    LineSpec spec;
    if (std::string error = ParseMain(parts[0], spec); !error.empty()) return Fail(error);
    // Even "none," fails here, since the comma makes a second, empty part.
    if (spec.kind == LineKind::None && parts.size() > 1) return Fail("none takes no options");
    for (size_t index = 1; index < parts.size(); ++index)
        if (std::string error = ParseOption(parts[index], spec); !error.empty()) return Fail(error);
    // A serial device is paced by its own hardware.
    if (spec.kind == LineKind::Serial && spec.pacing == Pacing::Paced) return Fail("pace does not apply to a serial device");
    return {true, spec, ""};
}

// The span points at a constant with static lifetime, so it may be kept for as long as the program
// runs.
std::span<const LineOption> LineOptions() { return kOptions; }

// The "tcp" kinds carry the same sort of byte stream but get no telnet treatment from LineRules,
// which asks this once, when it is built.
bool IsTelnet(LineKind kind) { return kind == LineKind::TelnetListen || kind == LineKind::TelnetFd; }

}  // namespace host::line
