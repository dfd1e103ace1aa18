#include "pc/config/SettingRow.h"

#include <cctype>

#include "pc/devices/uart16550/UartBus.h"

namespace pc {
namespace {

using enum SettingFamily;

// The member a family key names after its stem: 0-7 for COM1-8, the letter for a drive.
bool Member(SettingFamily family, std::string_view rest, int& member) {
    if (rest.size() != 1) return false;
    char index = rest[0];
    if (family == ComPorts && index >= '1' && index < '1' + uart::kComPorts) {
        member = index - '1';
        return true;
    }
    if (family == DriveLetters && std::isalpha((unsigned char)index)) {
        member = index;
        return true;
    }
    return false;
}

std::string ReadmeNames(const SettingText& row) {
    std::string name = "`PC_" + std::string(row.key);
    switch (row.family) {
        case Single: return name + "`";
        case ComPorts: return name + "1` ... " + name + std::to_string(uart::kComPorts) + "`";
        case DriveLetters: return name + "C`, " + name + "D`, ...";
    }
    return name;
}

}  // namespace

bool KeyOfRow(const SettingText& row, std::string_view key, int& member) {
    member = 0;
    if (row.family == Single) return key == row.key;
    return key.starts_with(row.key) && Member(row.family, key.substr(row.key.size()), member);
}

std::string ReadmeLine(const SettingText& row) {
    std::string defaultText = row.defaultText.empty() ? "`" + std::string(row.defaultValue) + "`" : std::string(row.defaultText);
    return "| " + ReadmeNames(row) + " | " + std::string(row.values) + " | " + defaultText + " |";
}

int MembersWithDefault(SettingFamily family) { return family == ComPorts ? uart::kComPorts : 1; }

}  // namespace pc
