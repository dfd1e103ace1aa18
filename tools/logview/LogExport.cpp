#include "tools/logview/LogExport.h"

#include <nlohmann/json.hpp>

#include "app/LogFields.h"
#include "host/terminal/Cp437.h"

namespace logview {
namespace {

using json = nlohmann::ordered_json;

std::string Utf8Of(std::string_view cp437) {
    std::string text;
    for (char c : cp437) text += host::Cp437ToUtf8(uint8_t(c));
    return text;
}

// One application's cells by name, in the order of its columns; none where a torn one lacks the field.
using Cells = std::vector<std::pair<std::string, json>>;

Cells CellsOf(size_t number, const Listed& one) {
    const app::LoggedApplication& application = one.application;
    Cells cells = {
        {"Number", number},
        {"File", one.file.string()},
        {"Line", application.line},
        {"Byte", application.byte},
        {"Torn", application.Torn()},
        {"WholeLines", application.lines.size()},
        {"Day", one.own ? json(one.own->day) : json()},
        {"Time", one.own ? json(one.own->time) : json()},
        {"Node", one.own ? json(one.own->node) : json()},
    };
    const std::vector<std::optional<std::string>> values = app::LogFieldValues(application);
    for (size_t field = 0; field < values.size(); ++field)
        cells.emplace_back(app::LogFieldNames()[field], values[field] ? json(Utf8Of(*values[field])) : json());
    return cells;
}

std::string CsvCell(const json& value) {
    std::string text = value.is_null() ? "" : value.is_string() ? value.get<std::string>() : value.dump();
    if (!text.empty() && std::string_view("=+-@").find(text[0]) != std::string_view::npos) text.insert(0, "'");
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string CsvRow(const std::vector<std::string>& cells) {
    std::string row;
    for (size_t i = 0; i < cells.size(); ++i) row += (i ? "," : "") + cells[i];
    return row + "\r\n";
}

}  // namespace

std::string ExportJson(const std::vector<Listed>& listed) {
    json all = json::array();
    for (size_t i = 0; i < listed.size(); ++i) {
        json object = json::object();
        for (auto& [name, value] : CellsOf(i + 1, listed[i])) object[name] = std::move(value);
        all.push_back(std::move(object));
    }
    // A file name that is not UTF-8 keeps the JSON valid, its stray bytes replaced.
    return all.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string ExportCsv(const std::vector<Listed>& listed) {
    std::vector<std::string> header;
    for (auto& [name, value] : CellsOf(0, Listed{})) header.push_back(name);
    std::string csv = CsvRow(header);
    for (size_t i = 0; i < listed.size(); ++i) {
        std::vector<std::string> cells;
        for (auto& [name, value] : CellsOf(i + 1, listed[i])) cells.push_back(CsvCell(value));
        csv += CsvRow(cells);
    }
    return csv;
}

}  // namespace logview
