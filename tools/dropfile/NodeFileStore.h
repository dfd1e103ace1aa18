#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "door/core/HostRecords.h"

// The node files as the door reads them: PCEDOOR.DAn and EXPRESS.CFn in the
// node's home, each a record at the file's start.
namespace tools {

struct NodeFilePaths {
    std::filesystem::path door;   // PCEDOOR.DAn
    std::filesystem::path board;  // EXPRESS.CFn
};
// n is the door's -N digit.
NodeFilePaths NodeFilesIn(const std::filesystem::path& home, int digit);

// False when the file is not there; a short file fills the record's start.
template <class Of, size_t Size>
bool LoadRecord(const std::filesystem::path& path, support::Record<Of, Size>& record) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    file.read(reinterpret_cast<char*>(record.Bytes().data()), Size);
    return true;
}

// Creates the file for its owner alone (it holds the caller's record),
// whatever the umask; one that exists keeps its mode.
void CreatePrivate(const std::filesystem::path& path);

// The file keeps whatever lies past its first record.
template <class Of, size_t Size>
bool StoreRecord(const std::filesystem::path& path, const support::Record<Of, Size>& record) {
    CreatePrivate(path);
    std::string rest;
    if (std::ifstream old(path, std::ios::binary); old) {
        std::ostringstream all;
        all << old.rdbuf();
        rest = all.str().size() > Size ? all.str().substr(Size) : "";
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(record.Bytes().data()), Size);
    file << rest;
    return bool(file);
}

// The kit's start-up colours, for a board file made from nothing: without them
// the pipe and chat colours would be empty texts.
void SetDefaultColours(door::BoardConfig& board);

}  // namespace tools
