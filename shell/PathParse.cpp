#include "shell/PathParse.h"

#include <cctype>

#include "pc/machine/Machine.h"
#include "pc/machine/Memory.h"
#include "shell/DosCall.h"
#include "shell/ShellCode.h"

namespace shell {
namespace {

constexpr uint8_t kCriticalErrorVector = 0x24;
constexpr uint8_t kIgnoreError = 0x00;  // AL from an int 24h handler
constexpr uint16_t kFindAttributes = 0x16;  // hidden, system, directory
constexpr uint8_t kDirectoryAttribute = 0x10;
constexpr uint8_t kAttributeMask = 0x7F;
constexpr uint16_t kFoundAttribute = 0x15;  // in the find-first buffer
constexpr uint16_t kFoundName = 0x1E;
constexpr size_t kNameLimit = 8;
constexpr size_t kExtensionLimit = 3;

// The only link between the int 24h handler, which DOS calls, and the parse that caused the error.
struct ParseState {
    bool criticalError = false;
} parse;

void RecordCriticalError(pc::Registers& registers) {
    parse.criticalError = true;
    registers.SetAl(kIgnoreError);
}

// Puts this parse's own int 24h handler in place for as long as it lives.
class CriticalErrorGuard {
public:
    CriticalErrorGuard() : previous_(pc::GetIntVec(kCriticalErrorVector)) {
        // Cleared before the handler goes in, so the flag reports only errors of this parse. The
        // old vector was already saved by the initializer.
        parse.criticalError = false;
        pc::SetIntVec(kCriticalErrorVector, ShellEntry(kCriticalErrorEntry));
    }
    ~CriticalErrorGuard() { pc::SetIntVec(kCriticalErrorVector, previous_); }
    // A copy would put the old vector back a second time, possibly over a later guard's handler.
    CriticalErrorGuard(const CriticalErrorGuard&) = delete;
    CriticalErrorGuard& operator=(const CriticalErrorGuard&) = delete;

private:
    pc::FarPtr previous_;
};

bool IsWildcard(char c) { return c == '?' || c == '*'; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

uint8_t CurrentDrive() {
    pc::Registers registers;
    registers.ax = 0x1900;
    return Dos(registers).al();
}

// 47h: the drive's current directory as "\...\" ; false when DOS refuses.
bool CurrentDirectory(uint8_t drive, std::string& directory) {
    pc::Registers registers;
    registers.ax = 0x4700;
    // 47h counts drives from 1 and takes 0 as the default drive, while this code counts from 0: C
    // is 2 here and 3 in DL.
    registers.SetDl(uint8_t(drive + 1));
    pc::FarPtr buffer = Scratch(ScratchArea::Directory);
    registers.ds = buffer.segment;
    registers.si = buffer.offset;
    if (Dos(registers).Carry()) return false;
    std::string text = TextAt(buffer, 64);
    // DOS leaves out the leading backslash, so "A\B" becomes "\A\B\"; the root comes back as empty
    // text and becomes just "\".
    directory = "\\" + text + (text.empty() ? "" : "\\");
    return true;
}

bool ChangeDirectory(const std::string& path) {
    pc::Registers registers;
    registers.ax = 0x3B00;
    return !DosWithText(registers, path).Carry();
}

// The directory in full from the root, as DOS resolves it (3Bh, then 47h, then
// the drive's directory set back).
bool ResolveDirectory(const std::string& drive, uint8_t driveNumber, std::string& directory) {
    std::string previous;
    if (!CurrentDirectory(driveNumber, previous)) return false;
    // 3Bh does not take a trailing backslash except for the root, so "\A\B\" is cut to "\A\B"
    // while "\" stays whole.
    std::string target = directory.size() > 1 ? directory.substr(0, directory.size() - 1) : directory;
    if (!ChangeDirectory(drive + target)) return false;
    bool read = CurrentDirectory(driveNumber, directory);
    std::string back = previous.size() > 1 ? previous.substr(0, previous.size() - 1) : previous;
    // The change back comes before `read` in the condition, so it is made even when reading the
    // new directory failed.
    return ChangeDirectory(drive + back) && read;
}

// "." and ".." belong to the directory; each further dot is one more level up.
int DotsToDirectory(const std::string& rest, std::string& directory) {
    size_t dots = 0;
    while (dots < rest.size() && rest[dots] == '.') ++dots;
    // Anything after the dots is refused, so a name such as ".BAT" gives kPathBadDots.
    if (dots != rest.size()) return kPathBadDots;
    std::string levels = dots == 1 ? "." : "..";
    // Three dots start as ".." and get one more "\..", which makes "..\..\" with the closing
    // backslash.
    for (size_t level = 2; level < dots; ++level) levels += "\\..";
    directory += levels + "\\";
    return directory.size() > kDirectoryLimit ? kPathDirectoryTooLong : 0;
}

int Attributes(const std::string& path, uint16_t& attributes) {
    pc::Registers registers;
    registers.ax = 0x4300;
    registers = DosWithText(registers, path);
    if (registers.Carry()) return kPathNoSuchDirectory;
    attributes = registers.cx;
    return 0;
}

// Find-first with a buffer of the parse's own, the program's DTA left alone.
bool FindFirst(const std::string& path, uint8_t& attribute, std::string& name) {
    OwnTransferArea area;
    pc::Registers find;
    find.ax = 0x4E00;
    find.cx = kFindAttributes;
    bool found = !DosWithText(find, path).Carry();
    if (found) {
        attribute = pc::PeekByte(area.Buffer() + kFoundAttribute);
        name = TextAt(area.Buffer() + kFoundName, 13);
    }
    return found;
}

int ParseInside(const std::string& given, MustBeFile mustBeFile, ParsedPath& parsed) {
    size_t at = 0;
    while (at < given.size() && (given[at] == ' ' || given[at] == '\t')) ++at;
    std::string path = given.substr(at);
    int flags = 0;

    uint8_t drive = 0;
    if (path.size() >= 2 && path[1] == ':') {
        char letter = char(std::toupper((unsigned char)path[0]));
        // The range from "A" to "`" covers 32 codes, so drive is 0 to 31.
        if (letter < 'A' || letter > '`') return kPathBadDrive;
        drive = uint8_t(letter - 'A');
        flags |= kPathDrive;
        path.erase(0, 2);
    } else {
        drive = CurrentDrive();
    }
    parsed.drive = std::string(1, char('A' + drive)) + ":";
    std::string current;
    // Asked even for a path that starts at the root, so a drive DOS cannot read fails here first.
    if (!CurrentDirectory(drive, current)) return kPathNoCurrentDirectory;

    // "C:..\DATA\A.TXT" has lost its "C:" by now; "..\DATA\" becomes the directory, and "A.TXT"
    // remains to be split into "A" and ".TXT".
    size_t lastSeparator = path.find_last_of("\\/");
    std::string directory;
    if (lastSeparator != std::string::npos) {
        directory = path.substr(0, lastSeparator + 1);
        if (directory.size() > kDirectoryLimit) return kPathDirectoryTooLong;
        for (char& c : directory)
            if (IsSeparator(c)) c = '\\';
        flags |= kPathDirectory;
        path.erase(0, lastSeparator + 1);
    }
    // Dots right after the last separator name a directory, so they move from the name to the
    // directory part.
    if (!path.empty() && path[0] == '.') {
        if (int dots = DotsToDirectory(path, directory)) return dots;
        flags |= kPathDirectory;
        path.clear();
    }

    size_t dot = path.find('.');
    // Without a dot, find gives npos and the name limit wins. Longer names and extensions are cut,
    // not refused.
    parsed.name = path.substr(0, std::min(dot, kNameLimit));
    if (!parsed.name.empty()) flags |= kPathName;
    parsed.extension = dot == std::string::npos ? "" : path.substr(dot, kExtensionLimit + 1);
    if (!parsed.extension.empty()) flags |= kPathExtension;
    for (char c : parsed.name + parsed.extension)
        if (IsWildcard(c)) flags |= kPathWildcard;

    if (flags & kPathDirectory) {
        // The directory flag is set only with a non-empty directory text, so index 0 exists;
        // current ends in a backslash and can be joined as it is.
        if (directory[0] != '\\') directory = current + directory;
        if (!ResolveDirectory(parsed.drive, drive, directory)) return kPathNoSuchDirectory;
    } else {
        directory = current;
    }
    parsed.directory = directory;

    // With a wildcard DOS is not asked about the name, so neither kPathExists nor attributes are
    // set.
    if (!(flags & kPathWildcard)) {
        if (!(flags & (kPathName | kPathExtension))) {
            flags |= kPathIsDirectory;
            // The root has no directory entry to read attributes from, so it keeps just
            // kPathIsDirectory.
            if (parsed.directory != "\\") {
                uint16_t attributes = 0;
                std::string named = parsed.drive + parsed.directory.substr(0, parsed.directory.size() - 1);
                if (int failed = Attributes(named, attributes)) return failed;
                // Shifting by 8 lines the DOS bits up with the kPath attribute flags: directory,
                // 10h, becomes 1000h.
                flags |= (attributes & kAttributeMask) << 8;
            }
        } else {
            uint8_t attribute = 0;
            std::string found;
            bool exists = FindFirst(parsed.drive + parsed.directory + parsed.name + parsed.extension, attribute, found);
            bool isDirectory = attribute & kDirectoryAttribute;
            // A directory found under MustBeFile::Yes matches neither branch, so the name stays
            // and kPathExists is missing, just as if nothing were there.
            if (exists && isDirectory && mustBeFile == MustBeFile::No) {
                parsed.directory += found + "\\";
                parsed.name.clear();
                parsed.extension.clear();
                // "C:\DATA", when it is a directory with no other attributes, ends as directory
                // "\DATA\" and flags 1018h: drive, directory and the attribute.
                flags = (flags & ~(kPathName | kPathExtension)) | kPathDirectory | (attribute & kAttributeMask) << 8;
            } else if (exists && !isDirectory) {
                flags |= kPathExists | (attribute & kAttributeMask) << 8;
            }
        }
    }
    parsed.full = parsed.drive + parsed.directory + parsed.name + parsed.extension;
    return flags;
}

}  // namespace

// The guard only points int 24h at this address; this registration is what makes
// RecordCriticalError answer there.
void InstallPathParse() { pc::RegisterNativeHandler(ShellEntry(kCriticalErrorEntry), RecordCriticalError); }

int ParsePath(const std::string& path, MustBeFile mustBeFile, ParsedPath& parsed) {
    parsed = ParsedPath{};
    int result;
    {
        CriticalErrorGuard guard;
        result = ParseInside(path, mustBeFile, parsed);
        // After an ignored error DOS carries on, so the parse may have ended with a plausible
        // result; the flag overrides it, and other negative codes too.
        if (parse.criticalError) result = kPathCriticalError;
    }
    // Only full is cleared; the other parts may still hold what was parsed before the failure.
    if (result < 0) parsed.full.clear();
    return result;
}

}  // namespace shell
