#include "pc/config/Settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pc/config/SettingsReader.h"

namespace {

struct Loaded {
    pc::Settings settings;
    std::string error;
};

// The machine's settings alone, as the reader takes them from these sources.
Loaded LoadMachine(const pc::SettingsSources& sources) {
    Loaded loaded;
    pc::TableLayer<pc::Settings> machine = pc::MachineLayer(loaded.settings);
    pc::SettingsLayer* const layers[] = {&machine};
    loaded.error = pc::ReadSettings(sources, layers);
    return loaded;
}

TEST(Settings, FossilAndItsBufferSizes) {
    struct Case {
        std::map<std::string, std::string> environment;
        bool fossil;
        uint16_t receive, send;
        std::string error;
    };
    const Case cases[] = {
        {{}, false, pc::fossil::kDefaultBufferBytes, pc::fossil::kDefaultBufferBytes, ""},
        {{{"PC_FOSSIL", "on"}, {"PC_FOSSIL_RX", "1024"}, {"PC_FOSSIL_TX", "65535"}}, true, 1024, 65535, ""},
        {{{"PC_FOSSIL_RX", "63"}}, false, 0, 0, "PC_FOSSIL_RX: not a buffer size in bytes from 64 to 65535: '63'"},
        {{{"PC_FOSSIL_TX", "65536"}}, false, 0, 0, "PC_FOSSIL_TX: not a buffer size in bytes from 64 to 65535: '65536'"},
        {{{"PC_FOSSIL", "yes"}}, false, 0, 0, "PC_FOSSIL: 'YES' is not one of ON, OFF"},
    };
    for (const Case& c : cases) {
        pc::SettingsSources sources;
        sources.environment = c.environment;
        Loaded result = LoadMachine(sources);
        EXPECT_EQ(result.error, c.error);
        if (!c.error.empty()) continue;
        EXPECT_EQ(result.settings.fossil.on, c.fossil);
        EXPECT_EQ(result.settings.fossil.receiveBytes, c.receive);
        EXPECT_EQ(result.settings.fossil.sendBytes, c.send);
    }
}

// A fault line is one line the sysop can read: a value's control bytes are
// shown escaped, a long value is cut.
TEST(Settings, AFaultLineShowsControlBytesEscapedAndLongValuesCut) {
    pc::SettingsSources sources;
    sources.environment["PC_VIDEO"] = "\x1b[2J\x07vga";
    EXPECT_EQ(LoadMachine(sources).error, "PC_VIDEO: '\\x1B[2J\\x07VGA' is not one of VGA, EGA, CGA, MDA");

    sources.environment["PC_VIDEO"] = std::string(500, 'x');
    std::string fault = LoadMachine(sources).error;
    EXPECT_EQ(fault.size(), 200u);
    EXPECT_TRUE(fault.starts_with("PC_VIDEO: 'XXX")) << fault;
    EXPECT_TRUE(fault.ends_with("...")) << fault;
}

TEST(Settings, APcIniThatCannotBeReadIsAFault) {
    struct Case {
        pc::IniRead read;
        bool named;  // PC_INI names the file
        std::string error;
    };
    using Status = pc::IniRead::Status;
    const Case cases[] = {
        {{Status::Missing, "", ""}, false, ""},
        {{Status::Missing, "", ""}, true, "PC_INI: cannot read board.ini"},
        {{Status::Unreadable, "", "is a directory"}, false, "pc.ini: is a directory"},
        {{Status::Unreadable, "", "Permission denied"}, true, "board.ini: Permission denied"},
        {{Status::Read, "VIDEO = EGA\n", ""}, false, ""},
    };
    for (const Case& c : cases) {
        pc::SettingsSources sources;
        if (c.named) sources.environment["PC_INI"] = "board.ini";
        sources.readFile = [&](const std::string&) { return c.read; };
        EXPECT_EQ(LoadMachine(sources).error, c.error);
    }
}

// A drive stands for a directory of the host, reached through a symbolic link
// as well; anything else stops the PC before it starts.
TEST(Settings, ADriveMustBeAHostDirectory) {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-drives-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    std::filesystem::path root = pattern;
    std::filesystem::create_directory(root / "door");
    std::filesystem::create_directory_symlink(root / "door", root / "link");
    std::ofstream(root / "file.txt") << "not a directory";
    struct Case {
        std::filesystem::path directory;
        bool accepted;
    };
    const Case cases[] = {
        {root / "door", true},
        {root / "link", true},
        {root / "file.txt", false},
        {root / "missing", false},
        {root / "file.txt" / "below", false},
    };
    for (const Case& c : cases) {
        pc::SettingsSources sources;
        sources.environment["PC_DRIVE_D"] = c.directory.string();
        Loaded result = LoadMachine(sources);
        EXPECT_EQ(result.error, c.accepted ? "" : "PC_DRIVE_D: no such directory: " + c.directory.string());
        if (c.accepted) {
            EXPECT_EQ(result.settings.dos.drives.at('D'), c.directory.string());
        }
    }
    std::filesystem::remove_all(root);
}

}  // namespace
