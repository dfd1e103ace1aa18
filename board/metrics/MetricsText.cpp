#include "board/metrics/MetricsText.h"

#include <charconv>

namespace board {
namespace {

// HELP text escapes backslash and line feed; a label value also the double quote.
std::string Escaped(std::string_view text, bool quotes) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\') escaped += "\\\\";
        else if (c == '\n') escaped += "\\n";
        else if (c == '"' && quotes) escaped += "\\\"";
        else escaped += c;
    }
    return escaped;
}

const char* TypeName(MetricsText::Type type) { return type == MetricsText::Type::Counter ? "counter" : "gauge"; }

}  // namespace

std::string EscapedLabelValue(std::string_view value) { return Escaped(value, true); }

void MetricsText::Family(std::string_view name, Type type, std::string_view help) {
    name_ = name;
    text_ += "# HELP " + name_ + " " + Escaped(help, false) + "\n";
    text_ += "# TYPE " + name_ + " " + TypeName(type) + "\n";
}

void MetricsText::SampleName(const Labels& labels) {
    text_ += name_;
    if (labels.empty()) return;
    text_ += '{';
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) text_ += ',';
        text_ += std::string(labels[i].first) + "=\"" + EscapedLabelValue(labels[i].second) + "\"";
    }
    text_ += '}';
}

void MetricsText::Sample(const Labels& labels, uint64_t value) {
    SampleName(labels);
    text_ += " " + std::to_string(value) + "\n";
}

// The shortest text that reads back as the same double.
void MetricsText::Sample(const Labels& labels, double value) {
    SampleName(labels);
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text_ += " " + std::string(digits, end) + "\n";
}

}  // namespace board
