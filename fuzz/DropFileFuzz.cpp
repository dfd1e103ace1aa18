// libFuzzer target: a drop file of any content, read as each of the three
// kinds, gives either a call or one line naming the fault, never both; a
// DOOR32.SYS call's line is a descriptor's.
#include <cstdlib>

#include "fuzz/FuzzMachine.h"
#include "tools/dropfile/DropFile.h"

namespace {

void CheckOneLine(const std::string& error) {
    for (char c : error)
        if (c == '\n' || c == '\r') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string_view contents = fuzz::AsText(bytes, size);
    for (auto kind : {tools::DropFileKind::Door32Sys, tools::DropFileKind::DoorSys, tools::DropFileKind::DorInfo}) {
        for (auto ansiAt : {tools::DorInfoAnsiAt::One, tools::DorInfoAnsiAt::Two}) {
            tools::ImportResult result = tools::ReadDropFile(kind, contents, {.ansiAt = ansiAt});
            if (result.call.has_value() == !result.error.empty()) std::abort();
            CheckOneLine(result.error);
            if (result.call && result.call->line && !result.call->line->starts_with("telnet:fd:") &&
                !result.call->line->starts_with("tcp:fd:"))
                std::abort();
        }
    }
    tools::DropFileKindOf("door.sys", contents);
    tools::DropFileKindOf("NOTES.TXT", contents);
    return 0;
}
