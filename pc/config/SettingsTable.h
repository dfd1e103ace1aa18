#pragma once
#include <span>
#include <string>
#include <string_view>

#include "pc/config/Settings.h"

// Every setting of the stand-in PC as one row: its key, what its value is, its
// default, its parser and the README's line for it. A new setting is a field
// in Settings and a row here.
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

struct SettingRow {
    std::string_view key;  // after PC_; for a family its stem ("COM", "DRIVE_")
    SettingFamily family;
    SettingKind kind;
    std::string_view values;        // the README's values column
    std::string_view defaultValue;  // a value the parser takes, set before pc.ini is read; empty: none
    std::string_view defaultText;   // the README's default column when it is not `defaultValue`
    // Sets the value, or says what is wrong with it. member: the family's member
    // (port index from 0, drive letter); 0 for a single key.
    std::string (*apply)(Settings& settings, int member, const std::string& value);
};

std::span<const SettingRow> SettingsTable();

// The row a key (without PC_) belongs to and the member it names; none for a
// key that is not a setting.
const SettingRow* FindSetting(const std::string& key, int& member);

// The row as the README's settings table writes it.
std::string ReadmeLine(const SettingRow& row);

}  // namespace pc
