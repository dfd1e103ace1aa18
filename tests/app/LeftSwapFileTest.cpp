// The built door started in a folder where a door killed during its DOS shell
// left its swap file: the file, with what that caller typed, is removed and
// the sysop told.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/RealDoor.h"
#include "fixtures/Shell.h"

namespace {

TEST(LeftSwapFile, TheNextDoorToStartRemovesItAndTellsTheSysop) {
    if (!RealDoor::Built()) GTEST_SKIP() << "the door is not built at " VARNOLL_BINARY_DIR "/varnoll";
    DoorFolder folder(1);
    std::ofstream(folder.Path() / "5A000002", std::ios::binary) << std::string(64 * 1024, 'x');
    std::ofstream(folder.Path() / "5A000003.DAT", std::ios::binary) << "the sysop's own";
    const std::filesystem::path errors = folder.Path() / "errors.txt";
    RealDoor door(folder, 0, {.environment = {{"TMP", "C:\\"}}, .standardError = errors});
    ASSERT_TRUE(door.WaitFor("  HBD: ")) << door.Received();
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "5A000002"));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "5A000003.DAT"));
    EXPECT_EQ(FileBytes(errors),
              "varnoll: removed C:\\5A000002, the swap file of a door that was ended during its DOS shell\n");
}

}  // namespace
