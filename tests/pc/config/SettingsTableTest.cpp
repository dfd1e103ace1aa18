#include "pc/config/Settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fixtures/Shell.h"
#include "host/config/Settings.h"
#include "pc/Run.h"

namespace {

const std::string kReadme = VARNOLL_SOURCE_DIR "/README.md";
const std::string kDoor = VARNOLL_BINARY_DIR "/varnoll";
constexpr char kTableHeading[] = "| setting | values | default |";

// The rows of both tables, the machine's first, as the door reads them together.
std::vector<const pc::SettingText*> EveryRow() {
    std::vector<const pc::SettingText*> rows;
    for (const auto& row : pc::SettingsTable()) rows.push_back(&row);
    for (const auto& row : host::SettingsTable()) rows.push_back(&row);
    return rows;
}

// The lines of the README's settings table, without its heading and rule.
std::vector<std::string> ReadmeSettingsTable() {
    std::ifstream readme(kReadme);
    std::vector<std::string> rows;
    bool inside = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == kTableHeading) {
            inside = true;
            std::getline(readme, line);  // |---|---|---|
            continue;
        }
        if (!inside) continue;
        if (!line.starts_with("|")) break;
        rows.push_back(line);
    }
    return rows;
}

TEST(SettingsTable, TheReadmeShowsEveryRowAsTheTableWritesIt) {
    std::vector<std::string> expected;
    for (const pc::SettingText* row : EveryRow()) expected.push_back(pc::ReadmeLine(*row));
    std::vector<std::string> readme = ReadmeSettingsTable();
    ASSERT_FALSE(readme.empty()) << "no settings table in " << kReadme;
    EXPECT_EQ(readme, expected);
}

// A key of the row as a sysop writes it: a family's second member, so the
// member is not taken for granted.
std::string KeyOf(const pc::SettingText& row) {
    std::string key = "PC_" + std::string(row.key);
    switch (row.family) {
        case pc::SettingFamily::Single: return key;
        case pc::SettingFamily::ComPorts: return key + "2";
        case pc::SettingFamily::DriveLetters: return key + "D";
    }
    return key;
}

// Values each kind refuses.
const std::map<pc::SettingKind, std::vector<std::string>> kBadValues = {
    {pc::SettingKind::Choice, {"bogus", ""}},
    {pc::SettingKind::Number, {"abc", "-1", "1e99", ""}},
    {pc::SettingKind::Time, {"25:00", "2026-02-30 10:00", "noon"}},
    {pc::SettingKind::Version, {"3", "1.0", "x.y"}},
    {pc::SettingKind::Directory, {"/no/such/directory", ""}},
    {pc::SettingKind::Line, {"bogus:line", "telnet:listen:99999"}},
    {pc::SettingKind::Trace, {":all", "trace.txt:ports,bogus"}},
    {pc::SettingKind::FileName, {"call-%q.cast", "call-%"}},
    {pc::SettingKind::SocketPath, {"", std::string(108, 'm'), "/no/such/directory/door.sock"}},
};

// The door started with one bad setting stops before it starts, with one line
// naming the setting on standard error and status 125.
TEST(SettingsTable, EveryKeysBadValuesStopThePcWithStatus125) {
    for (const pc::SettingText* row : EveryRow()) {
        std::string key = KeyOf(*row);
        auto bad = kBadValues.find(row->kind);
        ASSERT_NE(bad, kBadValues.end()) << key << ": no bad values for its kind";
        for (const std::string& value : bad->second) {
            std::string command = "cd /tmp && env PC_CONSOLE=none " + key + "=" + Quote(value) + " " + Quote(kDoor) +
                                  " </dev/null 2>&1 >/dev/null; echo \"status $?\"";
            std::vector<std::string> lines = Lines(Shell(command));
            ASSERT_EQ(lines.size(), 2u) << key << "=" << value << ": one line, then the status";
            EXPECT_TRUE(lines[0].starts_with("pc: " + key + ": ")) << key << "=" << value << ": " << lines[0];
            EXPECT_EQ(lines[1], "status " + std::to_string(pc::kBadSettingStatus)) << key << "=" << value;
        }
    }
}

}  // namespace
