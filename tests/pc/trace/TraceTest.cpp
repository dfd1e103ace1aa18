// PC_TRACE with the built door: the categories asked for, and only those,
// reach the trace file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixtures/Shell.h"
#include "pc/trace/Trace.h"

namespace {

TEST(TraceCategories, NamesJoinedByCommasOrAll) {
    struct Case {
        std::string text;
        bool known;
        uint8_t categories;
    };
    // Several names give the OR of their bits. A trailing comma leaves an empty last name, which
    // spoils the whole list even though "ports" is known.
    const Case cases[] = {
        {"all", true, pc::trace::kAll},
        {"dos", true, pc::trace::kDosCalls},
        {"ports,ints", true, pc::trace::kPorts | pc::trace::kInterrupts},
        {"ports,", false, 0},
        {"uart", false, 0},
    };
    for (const Case& test : cases) {
        // Starting from FFh shows that a known list replaces the old value and is not merely ORed
        // into it; after a rejected text the value is not checked.
        uint8_t categories = 0xFF;
        EXPECT_EQ(pc::trace::ParseCategories(test.text, categories), test.known) << test.text;
        if (test.known) {
            EXPECT_EQ(categories, test.categories) << test.text;
        }
    }
}

class TracedDoor : public testing::Test {
protected:
    void SetUp() override {
        door_ = VARNOLL_BINARY_DIR "/varnoll";
        if (!std::filesystem::exists(door_)) GTEST_SKIP() << door_ << " is not built";
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoll-trace-XXXXXX").string();
        // mkdtemp writes the real name over the X's in place, so pattern is the directory's path
        // from here on.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        directory_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // TearDown also runs after a skip or a failed mkdtemp; directory_ is then still empty and
        // nothing may be removed.
        if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
    }

    // The door in a folder without VARNOLL.CFG: it looks for it and ends.
    std::string Trace(const std::string& setting) const {
        // The setting is glued to the path, as in trace.txt:dos, while the file read back is the
        // plain trace.txt.
        std::string file = (directory_ / "trace.txt").string();
        Shell("cd " + Quote(directory_.string()) + " && env PC_CONSOLE=none PC_TRACE=" + Quote(file + setting) + " " +
              Quote(door_) + " </dev/null >/dev/null 2>&1");
        return Shell("cat " + Quote(file));
    }

    std::string door_;
    std::filesystem::path directory_;
};

TEST_F(TracedDoor, EveryCategoryByDefaultAndOnlyThoseAskedFor) {
    std::string all = Trace("");
    EXPECT_NE(all.find(" port out 0020h 11h\n"), std::string::npos) << "the BIOS programs the 8259\n" << all;
    // 3Dh is DOS's open call. The match stops before AL, which holds the open mode.
    EXPECT_NE(all.find(" int 21h AX=3D"), std::string::npos) << all;
    EXPECT_NE(all.find(" dos 3Dh AX=3D"), std::string::npos) << all;
    EXPECT_NE(all.find("-> AX=0002h failed\n"), std::string::npos) << "file not found\n" << all;

    std::string dos = Trace(":dos");
    EXPECT_NE(dos.find(" dos 3Dh AX=3D"), std::string::npos) << dos;
    EXPECT_EQ(dos.find(" port "), std::string::npos) << dos;
    EXPECT_EQ(dos.find(" int "), std::string::npos) << dos;
}

}  // namespace
