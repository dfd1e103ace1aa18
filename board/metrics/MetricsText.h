#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Figures written in Prometheus's text exposition format 0.0.4: each family
// with its HELP and TYPE lines, then its samples, label values escaped.
namespace board {

using Labels = std::vector<std::pair<std::string_view, std::string_view>>;

class MetricsText {
public:
    enum class Type { Counter, Gauge };
    // Begins a family; the samples that follow belong to it.
    void Family(std::string_view name, Type type, std::string_view help);
    void Sample(const Labels& labels, uint64_t value);
    void Sample(const Labels& labels, double value);
    const std::string& Text() const { return text_; }

private:
    void SampleName(const Labels& labels);
    std::string name_;
    std::string text_;
};

// A label value as the format has it: backslash, double quote and line feed escaped.
std::string EscapedLabelValue(std::string_view value);

}  // namespace board
