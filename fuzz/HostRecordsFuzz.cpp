// libFuzzer target: node files of any content and length (the door information
// record, then the board configuration) are read without faulting, and every
// macro shows their fields within a text's bounds.
#include "door/core/DoorKit.h"
#include "door/core/HostFiles.h"
#include "door/interact/Macros.h"
#include "fuzz/FuzzMachine.h"

namespace {

// Two texts, because a macro whose value ends in "@" stops the scan for the rest.
constexpr std::string_view kCallerMacros =
    "@USERNAME@ @LOCATION@ @SECLEVELS@ @PHONENR@ @LASTTIME@ @LASTDATE@ @LASTCONF@ @MPOSTED@ @MRECIVED@ @UPS@ "
    "@DOWNS@ @RATIO@ @RATIOTYPE@ @COMPUTERTYPE@ @TIMEDAY@ @TOPUPCPS@ @TOPDOWNCPS@ @DOWNBDAY@ @UPK@ @DOWNK@";
constexpr std::string_view kBoardMacros =
    "@BOARDNAME@ @SYSOP@ @BBSLOCATION@ @CONFNAME@ @CALLS@ @TIMELEFT@ @DATE@ @TIME@ @NODENR@ @TOTALSCALLS@ "
    "@TODAYCALLS@ @BAUD@";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzz::PowerOnOnce();
    if (size < 2) return 0;
    std::string_view files = fuzz::AsText(bytes + 2, size - 2);
    size_t cut = std::min<size_t>(files.size(), bytes[0] | bytes[1] << 8);
    door::ResetDoorKit();
    fuzz::WriteDriveFile("PCEDOOR.DA0", files.substr(0, cut));
    fuzz::WriteDriveFile("EXPRESS.CF0", files.substr(cut));
    fuzz::RunToTermination([] {
        door::ReadHostFiles();
        for (std::string_view macros : {kCallerMacros, kBoardMacros}) {
            support::Text text(macros);
            door::ExpandMacros(text);
        }
    });
    return 0;
}
