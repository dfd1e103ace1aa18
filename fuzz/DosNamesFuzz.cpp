// libFuzzer target: any DOS path or search pattern resolves to a DOS error or to
// a host path inside the drive's folder, never outside it.
#include <filesystem>

#include "fuzz/FuzzMachine.h"
#include "pc/dos/Names.h"

namespace {

bool InsideDrive(const std::string& hostPath) {
    if (hostPath.empty()) return true;
    std::filesystem::path drive = std::filesystem::current_path();
    std::filesystem::path path = std::filesystem::path(hostPath).lexically_normal();
    auto [end, ignored] = std::mismatch(drive.begin(), drive.end(), path.begin(), path.end());
    return end == drive.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzz::PowerOnOnce();
    std::string input(fuzz::AsText(bytes, size));
    for (auto use : {pc::dos::NameUse::Existing, pc::dos::NameUse::ForCreate}) {
        pc::dos::ResolvedName name = pc::dos::ResolveName(input, use);
        if (name.error == 0 && name.device == pc::dos::DeviceKind::None && !InsideDrive(name.hostPath)) std::abort();
    }
    pc::dos::ResolveSearch(input);
    if (pc::dos::IsValidShortName(input)) pc::dos::MatchesPattern(pc::dos::PaddedShortName(input), "????????.???");
    return 0;
}
