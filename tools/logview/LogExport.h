#pragma once
#include <string>

#include "tools/logview/LogSources.h"

// The applications as data for other programs: every field by its name, the
// log's CP437 carried over to UTF-8 character by character (the control range
// as its CP437 glyphs, so no byte of a caller's reaches a terminal raw).
namespace logview {

// An array of objects; a field a torn application lacks is null.
std::string ExportJson(const std::vector<Listed>& listed);
// RFC 4180: a header row, CR LF after every row, a cell quoted where it holds a
// comma, a quote or a line end. A cell that begins with =, +, - or @ gets a ' in
// front, so a spreadsheet shows it rather than running it as a formula.
std::string ExportCsv(const std::vector<Listed>& listed);

}  // namespace logview
