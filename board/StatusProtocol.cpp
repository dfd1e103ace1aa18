#include "board/StatusProtocol.h"

#include <charconv>
#include <cstdio>

namespace board {
namespace {

constexpr std::string_view kNodeTag = "node";
constexpr std::string_view kNodesTag = "nodes";
constexpr std::string_view kEndTag = "end";
constexpr std::string_view kErrorTag = "error";
constexpr std::string_view kRefusedTag = "refused";
constexpr size_t kNodeFields = 8;

std::string HexEscape(unsigned char byte) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    return text;
}

// The length of the UTF-8 sequence at text[at], 0 when it is none; overlong
// forms, surrogates and code points past U+10FFFF are none.
size_t Utf8Length(std::string_view text, size_t at, char32_t& codePoint) {
    auto byte = [&](size_t i) { return (unsigned char)text[i]; };
    unsigned char lead = byte(at);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
    codePoint = lead & (0x3F >> (length - 1));
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        size_t end = line.find(separator, start);
        parts.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::optional<long long> Whole(std::string_view text) {
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

std::string NodeLine(const NodeStatus& node) {
    std::string line(kNodeTag);
    for (const std::string& field :
         {std::to_string(node.number), EscapeText(node.caller), EscapeText(node.line), EscapeText(node.address),
          std::to_string(node.inCall.count()), EscapeText(node.field), EscapeText(node.monitorSocket.native())})
        line += "\t" + field;
    return line + "\n";
}

std::optional<NodeStatus> ParseNode(const std::vector<std::string_view>& parts) {
    if (parts.size() != kNodeFields) return std::nullopt;
    std::optional<long long> number = Whole(parts[1]);
    std::optional<long long> seconds = Whole(parts[5]);
    if (!number || !seconds || *number < 1) return std::nullopt;
    NodeStatus node;
    node.number = int(*number);
    node.busy = true;
    node.caller = UnescapeText(parts[2]);
    node.line = UnescapeText(parts[3]);
    node.address = UnescapeText(parts[4]);
    node.inCall = std::chrono::seconds(*seconds);
    node.field = UnescapeText(parts[6]);
    node.monitorSocket = UnescapeText(parts[7]);
    return node;
}

}  // namespace

std::filesystem::path ControlFolder(const std::filesystem::path& home) { return home / "control"; }

std::filesystem::path ControlSocketPath(const std::filesystem::path& home) {
    return ControlFolder(home) / "board.sock";
}

std::string EscapeText(std::string_view text) {
    std::string escaped;
    for (size_t at = 0; at < text.size();) {
        unsigned char byte = (unsigned char)text[at];
        char32_t codePoint = 0;
        size_t length = byte >= 0x80 ? Utf8Length(text, at, codePoint) : 1;
        bool control = byte < 0x20 || byte == 0x7F || (codePoint >= 0x80 && codePoint <= 0x9F);
        if (byte == '\\') escaped += "\\\\";
        else if (length == 0 || control) escaped += HexEscape(byte);
        else escaped.append(text.substr(at, length));
        at += length == 0 || control ? 1 : length;
    }
    return escaped;
}

std::string UnescapeText(std::string_view text) {
    std::string plain;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\' || at + 1 == text.size()) {
            plain += text[at];
        } else if (text[at + 1] == '\\') {
            plain += '\\';
            ++at;
        } else if (text[at + 1] == 'x' && at + 4 <= text.size()) {
            unsigned value = 0;
            auto [end, error] = std::from_chars(text.data() + at + 2, text.data() + at + 4, value, 16);
            if (error != std::errc() || end != text.data() + at + 4) {
                plain += text[at];
                continue;
            }
            plain += char(value);
            at += 3;
        } else {
            plain += text[at];
        }
    }
    return plain;
}

std::string EncodeStatus(const std::vector<NodeStatus>& nodes) {
    std::string answer = std::string(kStatusVersion) + "\n";
    for (const NodeStatus& node : nodes)
        if (node.busy) answer += NodeLine(node);
    return answer + std::string(kNodesTag) + "\t" + std::to_string(nodes.size()) + "\n" + std::string(kEndTag) + "\n";
}

std::string EncodeRefusal(std::string_view kind, std::string_view why) {
    return std::string(kind) + "\t" + EscapeText(why) + "\n";
}

StatusAnswer DecodeStatus(std::string_view answer) {
    std::vector<std::string_view> lines = Split(answer, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty()) return {std::nullopt, "the board sent nothing"};
    std::vector<std::string_view> first = Split(lines[0], '\t');
    if ((first[0] == kErrorTag || first[0] == kRefusedTag) && first.size() == 2)
        return {std::nullopt, "the board " + std::string(first[0] == kErrorTag ? "could not answer" : "refused") +
                                  ": " + EscapeText(UnescapeText(first[1]))};
    if (lines[0] != kStatusVersion) return {std::nullopt, "the board speaks another version: " + EscapeText(lines[0])};
    BoardStatus status;
    for (size_t index = 1; index < lines.size(); ++index) {
        std::vector<std::string_view> parts = Split(lines[index], '\t');
        if (parts[0] == kNodeTag) {
            std::optional<NodeStatus> node = ParseNode(parts);
            if (!node) return {std::nullopt, "the board sent a broken node line"};
            status.busy.push_back(std::move(*node));
        } else if (parts[0] == kNodesTag && parts.size() == 2 && Whole(parts[1])) {
            status.nodes = int(*Whole(parts[1]));
        } else if (parts[0] == kEndTag) {
            if (index + 1 == lines.size()) return {status, ""};
            return {std::nullopt, "the board sent more after its answer's end"};
        } else {
            return {std::nullopt, "the board sent a line it should not: " + EscapeText(lines[index])};
        }
    }
    return {std::nullopt, "the board's answer stopped short"};
}

}  // namespace board
