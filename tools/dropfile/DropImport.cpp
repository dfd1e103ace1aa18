#include "tools/dropfile/DropImport.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "tools/dropfile/NodeFileStore.h"

namespace tools {
namespace {

// DORINFOn.DEF's n: one digit in a DOS name, up to three where the board's
// host takes longer names (DORINFO123.DEF).
std::optional<int> NodeOfDorInfoName(const std::filesystem::path& file) {
    constexpr size_t kStem = 7, kExtension = 4, kMostDigits = 3;  // "DORINFO", ".DEF"
    std::string name = file.filename().string();
    if (name.size() <= kStem + kExtension || name.size() > kStem + kMostDigits + kExtension) return std::nullopt;
    std::string digits = name.substr(kStem, name.size() - kStem - kExtension);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit((unsigned char)c); }))
        return std::nullopt;
    return std::stoi(digits);
}

}  // namespace

ImportResult ReadDropFileAt(const std::filesystem::path& file, ImportChoices choices) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream contents;
    if (in) contents << in.rdbuf();
    if (!in || std::filesystem::is_directory(file)) return {std::nullopt, "cannot read " + file.string()};
    std::optional<DropFileKind> kind = DropFileKindOf(file.string(), contents.str());
    if (!kind) return {std::nullopt, file.string() + " is not a DOOR32.SYS, DOOR.SYS or DORINFO1.DEF"};
    if (*kind == DropFileKind::DorInfo && !choices.node) choices.node = NodeOfDorInfoName(file);
    ImportResult imported = ReadDropFile(*kind, contents.str(), choices);
    if (!imported.call) imported.error = file.string() + ": " + imported.error;
    return imported;
}

std::string WriteImportedCall(const ImportedCall& call, const std::filesystem::path& home, int digit) {
    door::BoardConfig board;
    NodeFilePaths paths = NodeFilesIn(home, digit);
    if (!LoadRecord(paths.board, board)) SetDefaultColours(board);
    if (call.boardName) board.Set(door::boardconfig::kBoardName, *call.boardName);
    if (call.sysopName) board.Set(door::boardconfig::kSysopName, *call.sysopName);
    if (!StoreRecord(paths.door, call.info) || !StoreRecord(paths.board, board)) return "cannot write in " + home.string();
    return "";
}

}  // namespace tools
