#include "pc/dos/Names.h"

#include <array>
#include <cctype>

#include "pc/dos/Dos.h"
#include "pc/dos/HostFileSystem.h"

namespace pc::dos {
namespace {

constexpr int kDrives = 26;
constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;

struct Drive {
    std::string root;                       // canonical host directory; empty when unmapped
    std::vector<std::string> directory;     // host names of the current directory's components
};

struct NameState {
    std::array<Drive, kDrives> drives;
    uint8_t current = 2;
} names;

bool ValidNameCharacter(unsigned char c) {
    if (std::isalnum(c)) return true;
    static const std::string extra = "!#$%&'()-@^_`{}~";
    return extra.find(char(c)) != std::string::npos;
}

bool ValidPart(const std::string& part, size_t limit) {
    if (part.empty() || part.size() > limit) return false;
    for (unsigned char c : part)
        if (!ValidNameCharacter(c)) return false;
    return true;
}

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper((unsigned char)c));
    return text;
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& parts) {
    std::string path = root == "/" ? "" : root;
    for (const std::string& part : parts) path += "/" + part;
    return path.empty() ? "/" : path;
}

// DOS cuts an over-long base or extension instead of refusing it.
std::string CutToShortName(const std::string& component) {
    size_t dot = component.find('.');
    std::string base = component.substr(0, dot).substr(0, kBaseLength);
    if (dot == std::string::npos) return Upper(base);
    std::string extension = component.substr(dot + 1).substr(0, kExtensionLength);
    return Upper(extension.empty() ? base : base + "." + extension);
}

DeviceKind DeviceOf(const std::string& component) {
    std::string base = Upper(component.substr(0, component.find('.')));
    if (base == "CON") return DeviceKind::Con;
    if (base == "NUL" || base == "AUX" || base == "PRN") return DeviceKind::Nul;
    return DeviceKind::None;
}

// The host entry a DOS name stands for in a directory; the first in sorted order
// when several differ only in case.
std::string FindHostEntry(const std::string& hostDirectory, const std::string& shortName) {
    for (const std::string& entry : host::ListHostDirectory(hostDirectory)) {
        if (IsValidShortName(entry) && Upper(entry) == shortName) return entry;
    }
    return "";
}

struct SplitPath {
    uint16_t error = 0;
    uint8_t drive = 0;
    std::vector<std::string> directory;  // host names, resolved
    std::string last;                    // the last DOS component, as written
};

SplitPath Split(const std::string& dosPath) {
    SplitPath split;
    std::string path = dosPath;
    split.drive = names.current;
    if (path.size() >= 2 && path[1] == ':') {
        split.drive = uint8_t(std::toupper((unsigned char)path[0]) - 'A');
        path = path.substr(2);
        if (split.drive >= kDrives || names.drives[split.drive].root.empty()) {
            split.error = kInvalidDrive;
            return split;
        }
    }
    const Drive& drive = names.drives[split.drive];
    bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    if (!absolute) split.directory = drive.directory;
    std::vector<std::string> components;
    std::string current;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) components.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    split.last = current;
    for (const std::string& component : components) {
        if (component == ".") continue;
        if (component == "..") {
            if (split.directory.empty()) {
                split.error = kPathNotFound;
                return split;
            }
            split.directory.pop_back();
            continue;
        }
        std::string found = FindHostEntry(JoinHost(drive.root, split.directory), CutToShortName(component));
        if (found.empty() || !host::StatHostPath(JoinHost(drive.root, split.directory) + "/" + found).directory) {
            split.error = kPathNotFound;
            return split;
        }
        split.directory.push_back(found);
    }
    return split;
}

uint8_t DriveOfHost(const std::string& hostPath, std::vector<std::string>& relative) {
    int best = -1;
    size_t bestLength = 0;
    for (int letter = 0; letter < kDrives; ++letter) {
        const std::string& root = names.drives[letter].root;
        if (root.empty()) continue;
        bool inside = root == "/" || hostPath == root || hostPath.rfind(root + "/", 0) == 0;
        if (inside && (best < 0 || root.size() > bestLength)) {
            best = letter;
            bestLength = root.size();
        }
    }
    relative.clear();
    if (best < 0) return 0xFF;
    std::string rest = hostPath.substr(names.drives[best].root == "/" ? 0 : bestLength);
    std::string current;
    for (char c : rest + "/") {
        if (c != '/') {
            current.push_back(c);
            continue;
        }
        if (!current.empty()) relative.push_back(current);
        current.clear();
    }
    return uint8_t(best);
}

}  // namespace

bool IsValidShortName(const std::string& name) {
    size_t dot = name.find('.');
    if (dot == std::string::npos) return ValidPart(name, kBaseLength);
    return ValidPart(name.substr(0, dot), kBaseLength) && ValidPart(name.substr(dot + 1), kExtensionLength);
}

std::string PaddedShortName(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = Upper(name.substr(0, dot));
    std::string extension = dot == std::string::npos ? "" : Upper(name.substr(dot + 1));
    base.resize(kBaseLength, ' ');
    extension.resize(kExtensionLength, ' ');
    return base + extension;
}

bool MatchesPattern(const std::string& padded, const std::string& pattern) {
    for (size_t i = 0; i < padded.size() && i < pattern.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != padded[i]) return false;
    }
    return padded.size() == pattern.size();
}

bool SystemDriveMapped() { return ResolveName(kSystemComSpec, NameUse::Existing).exists; }

void InstallDrives(const std::map<char, std::string>& drives) {
    names = NameState{};
    for (const auto& [letter, directory] : drives) {
        int index = std::toupper((unsigned char)letter) - 'A';
        if (index < 0 || index >= kDrives) continue;
        std::string root = host::CanonicalHostPath(directory);
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        names.drives[index].root = root;
    }
    std::vector<std::string> relative;
    uint8_t drive = DriveOfHost(host::CanonicalHostPath(host::HostWorkingDirectory()), relative);
    if (drive == 0xFF) return;
    names.current = drive;
    names.drives[drive].directory = relative;
}

ResolvedName ResolveName(const std::string& dosPath, NameUse use) {
    ResolvedName resolved;
    SplitPath split = Split(dosPath);
    resolved.drive = split.drive;
    if (DeviceKind device = DeviceOf(split.last); device != DeviceKind::None && split.error != kInvalidDrive) {
        resolved.device = device;
        resolved.exists = true;
        return resolved;
    }
    if (split.error) {
        resolved.error = split.error;
        return resolved;
    }
    std::string directory = JoinHost(names.drives[split.drive].root, split.directory);
    std::string shortName = CutToShortName(split.last);
    if (!IsValidShortName(shortName)) {
        resolved.error = use == NameUse::Existing ? kFileNotFound : kPathNotFound;
        return resolved;
    }
    std::string found = FindHostEntry(directory, shortName);
    resolved.exists = !found.empty();
    if (!resolved.exists && use == NameUse::Existing) {
        resolved.error = kFileNotFound;
        return resolved;
    }
    resolved.hostPath = (directory == "/" ? "" : directory) + "/" + (found.empty() ? shortName : found);
    return resolved;
}

SearchSpec ResolveSearch(const std::string& dosPattern) {
    SearchSpec spec;
    SplitPath split = Split(dosPattern);
    if (split.error) {
        spec.error = split.error == kInvalidDrive ? uint16_t(kPathNotFound) : split.error;
        return spec;
    }
    spec.hostDirectory = JoinHost(names.drives[split.drive].root, split.directory);
    std::string last = split.last.empty() ? "*.*" : split.last;
    size_t dot = last.find('.');
    std::string parts[2] = {Upper(last.substr(0, dot)), dot == std::string::npos ? "" : Upper(last.substr(dot + 1))};
    size_t widths[2] = {kBaseLength, kExtensionLength};
    for (int i = 0; i < 2; ++i) {
        std::string field;
        for (char c : parts[i]) {
            if (field.size() == widths[i]) break;
            if (c == '*') {
                field.resize(widths[i], '?');
                break;
            }
            field.push_back(c);
        }
        field.resize(widths[i], ' ');
        spec.pattern += field;
    }
    return spec;
}

uint8_t CurrentDrive() { return names.current; }

bool DriveMapped(uint8_t drive) { return drive < kDrives && !names.drives[drive].root.empty(); }

bool SelectDrive(uint8_t drive) {
    if (!DriveMapped(drive)) return false;
    names.current = drive;
    host::ChangeHostDirectory(JoinHost(names.drives[drive].root, names.drives[drive].directory));
    return true;
}

bool DriveReady(uint8_t drive) { return DriveMapped(drive) && host::StatHostPath(names.drives[drive].root).directory; }

std::string CurrentDirectoryText(uint8_t drive) {
    std::string text;
    for (const std::string& part : names.drives[drive].directory) text += (text.empty() ? "" : "\\") + Upper(part);
    return text;
}

uint16_t ChangeDirectory(const std::string& dosPath) {
    SplitPath split = Split(dosPath + "\\");
    if (split.error) return split.error == kInvalidDrive ? uint16_t(kPathNotFound) : split.error;
    Drive& drive = names.drives[split.drive];
    drive.directory = split.directory;
    if (split.drive == names.current) host::ChangeHostDirectory(JoinHost(drive.root, drive.directory));
    return 0;
}

std::string DosPathOfHost(const std::string& hostPath) {
    std::vector<std::string> relative;
    std::string canonical = host::CanonicalHostPath(hostPath);
    uint8_t drive = DriveOfHost(canonical, relative);
    if (drive == 0xFF) return "C:\\" + CutToShortName(canonical.substr(canonical.rfind('/') + 1));
    std::string text = std::string(1, char('A' + drive)) + ":";
    for (const std::string& part : relative) text += "\\" + CutToShortName(part);
    return text;
}

}  // namespace pc::dos
