#include "app/LogFields.h"

#include "app/ApplicationLog.h"

namespace app {
namespace {

// Where a field stands in the 59 lines: the line, the text before its value and the text after it.
struct FieldLine {
    std::string name;
    size_t line = 0;
    std::string before, after;
};

// The field table is read off the log's own entry, written with a marker in every field.
std::vector<FieldLine> FindFieldLines() {
    Application marked;
    std::vector<std::pair<std::string, support::Text*>> answers = {
        {"Handle", &marked.Handle},
        {"RealName", &marked.RealName},
        {"Address", &marked.Address},
        {"ZipCode", &marked.ZipCode},
        {"HomePhone", &marked.HomePhone},
        {"ApplyingFor", &marked.ApplyingFor},
        {"WhyMember", &marked.WhyMember},
        {"References", &marked.References},
        {"YearsModeming", &marked.YearsModeming},
        {"Age", &marked.Age},
        {"BoardsVisited", &marked.BoardsVisited},
    };
    for (size_t i = 0; i < kAcronymCount; ++i) answers.emplace_back(kAcronymNames[i], &marked.Acronyms[i]);
    auto marker = [](size_t field) { return "\x01\x02" + std::to_string(field) + "\x03"; };
    std::vector<std::string> names = {"Group"};
    for (size_t i = 0; i < answers.size(); ++i) {
        names.push_back(answers[i].first);
        *answers[i].second = marker(names.size() - 1);
    }
    const std::vector<std::string> entry = LogEntry(marked, marker(0));
    std::vector<FieldLine> fields;
    for (size_t field = 0; field < names.size(); ++field) {
        for (size_t line = 0; line < entry.size(); ++line) {
            size_t at = entry[line].find(marker(field));
            if (at == std::string::npos) continue;
            fields.push_back(
                {names[field], line, entry[line].substr(0, at), entry[line].substr(at + marker(field).size())});
            break;
        }
    }
    return fields;
}

const std::vector<FieldLine>& FieldLines() {
    static const std::vector<FieldLine> fields = FindFieldLines();
    return fields;
}

// The value between the field's fixed texts; a cut line may lack the text after it.
std::optional<std::string> ValueIn(std::string_view text, const FieldLine& field, bool cut) {
    if (!text.starts_with(field.before)) return std::nullopt;
    text.remove_prefix(field.before.size());
    if (text.ends_with(field.after))
        text.remove_suffix(field.after.size());
    else if (!cut)
        return std::nullopt;
    return std::string(text);
}

}  // namespace

const std::vector<std::string>& LogFieldNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const FieldLine& field : FieldLines()) list.push_back(field.name);
        return list;
    }();
    return names;
}

std::vector<std::optional<std::string>> LogFieldValues(const LoggedApplication& application) {
    std::vector<std::optional<std::string>> values;
    for (const FieldLine& field : FieldLines()) {
        if (field.line < application.lines.size())
            values.push_back(ValueIn(application.lines[field.line], field, false));
        else if (field.line == application.lines.size() && !application.cut.empty())
            values.push_back(ValueIn(application.cut, field, true));
        else
            values.push_back(std::nullopt);
    }
    return values;
}

}  // namespace app
