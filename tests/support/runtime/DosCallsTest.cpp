#include "support/runtime/DosCalls.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/TestMachine.h"

namespace {

namespace runtime = support::runtime;

class DosCalls : public ::testing::Test {
protected:
    TestMachine machine_;
};

TEST_F(DosCalls, FileExistsForFilesOnly) {
    machine_.WriteFile("DOOR/VARNOLL.CFG", "x");
    struct Case {
        std::string path;
        bool exists;
    };
    for (const Case& c : {Case{"C:\\DOOR\\VARNOLL.CFG", true}, Case{"door\\varnoll.cfg", true},
                          Case{"C:\\DOOR", false}, Case{"C:\\DOOR\\MISSING.CFG", false}, Case{"", false}}) {
        EXPECT_EQ(runtime::FileExists(c.path), c.exists) << c.path;
    }
}

TEST_F(DosCalls, FileExistsCutsThePathAt79Characters) {
    std::string relative;
    for (int level = 0; level < 8; ++level) relative += "DDDDDDDD/";
    relative += "ABCD";
    machine_.WriteFile(relative, "");
    std::string path = "C:\\" + relative;
    for (char& ch : path) ch = ch == '/' ? '\\' : ch;
    ASSERT_EQ(path.size(), 79u);
    EXPECT_TRUE(runtime::FileExists(path + "XYZ.TXT"));  // as cut: ...\ABCD
}

}  // namespace
