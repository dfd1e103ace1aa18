#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/LogCheck.h"

// An application read back from the log field by field: the group it was
// written for and the seventeen answers, as the log's lines hold them (CP437).
namespace app {

// The fields' names in the log's order: Group, then the answers as the form
// names them (Handle, RealName, ... BoardsVisited, THG ... HBD).
const std::vector<std::string>& LogFieldNames();

// Each field's value, in the order of LogFieldNames; none for a field whose line
// a torn application lacks. A line it was cut in gives what stands of its answer.
std::vector<std::optional<std::string>> LogFieldValues(const LoggedApplication& application);

}  // namespace app
