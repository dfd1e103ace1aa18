#pragma once
#include <span>
#include <string>
#include <string_view>

// One row of a settings table: its key, what its value is, its default, its
// parser and the README's line for it. The machine and the host each keep a
// table of their own rows (pc/config/SettingsTable.cpp, host/config/), read
// together from pc.ini and the environment.
namespace pc {

// What a value is, so its faults can be told and tried alike.
enum class SettingKind {
    Choice,     // one word of a list, in any case
    Number,     // a whole or decimal number in a range
    Time,       // a date and time of day
    Version,    // a DOS version such as 3.30
    Directory,  // a host directory that must exist
    Line,       // a line attachment, checked as the PC attaches it
    Trace,      // FILE or FILE:categories, or off
    FileName,   // a host file name with %n (node) and %t (start time), or off
    SocketPath, // a Unix socket's path, or off; taken as the PC listens there
};

// A key with a member: PC_COM1 ... PC_COM8, PC_DRIVE_A ... PC_DRIVE_Z.
enum class SettingFamily { Single, ComPorts, DriveLetters };

// What a row says of itself, whatever it sets.
struct SettingText {
    std::string_view key;  // after PC_; for a family its stem ("COM", "DRIVE_")
    SettingFamily family;
    SettingKind kind;
    std::string_view values;        // the README's values column
    std::string_view defaultValue;  // a value the parser takes, set before pc.ini is read; empty: none
    std::string_view defaultText;   // the README's default column when it is not `defaultValue`
};

// A row that sets a member of Target: the value, or what is wrong with it.
// member: the family's member (port index from 0, drive letter); 0 for a
// single key.
template <typename Target>
struct SettingRow : SettingText {
    std::string (*apply)(Target& target, int member, const std::string& value);
};

// Whether a key (without PC_) is the row's, and the member it names.
bool KeyOfRow(const SettingText& row, std::string_view key, int& member);

// The row as the README's settings table writes it.
std::string ReadmeLine(const SettingText& row);

// How many members a default is set for: each COM port; one for a single key
// (a drive family has no default).
int MembersWithDefault(SettingFamily family);

// Every row's default, each member of a family alike.
template <typename Target>
void ApplyDefaults(Target& target, std::span<const SettingRow<Target>> rows) {
    for (const SettingRow<Target>& row : rows) {
        if (row.defaultValue.empty()) continue;
        std::string value(row.defaultValue);
        for (int member = 0; member < MembersWithDefault(row.family); ++member) row.apply(target, member, value);
    }
}

}  // namespace pc
