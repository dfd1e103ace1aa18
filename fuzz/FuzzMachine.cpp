#include "fuzz/FuzzMachine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pc/Run.h"
#include "pc/config/Settings.h"
#include "pc/dos/Loader.h"

namespace fuzz {
namespace {

std::filesystem::path& Drive() {
    static std::filesystem::path drive;
    return drive;
}

}  // namespace

void PowerOnOnce() {
    if (!Drive().empty()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    Drive() = pattern;
    std::filesystem::current_path(Drive());
    pc::Settings settings;
    settings.clock.kind = pc::clock::Kind::Virtual;
    settings.dos.drives['C'] = Drive().string();
    if (!pc::PowerOn(settings).empty()) std::abort();
    pc::dos::LoadProgram("C:\\FUZZ.EXE", {});
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Drive(), ignored);
    });
}

void WriteDriveFile(const std::string& name, std::string_view contents) {
    std::ofstream(Drive() / name, std::ios::binary | std::ios::trunc).write(contents.data(), std::streamsize(contents.size()));
}

std::string_view AsText(const uint8_t* bytes, size_t size) { return {reinterpret_cast<const char*>(bytes), size}; }

}  // namespace fuzz
