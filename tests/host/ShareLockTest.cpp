// The sharing locks' folder and files as a stranger on the same host may
// have left them: nothing of theirs is used, and our own folder is made private.
#include "pc/dos/HostShareLock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using pc::dos::host::ClaimResult;

// A writer's claim on a fresh file, as DOS makes it for every open.
ClaimResult ClaimOn(const fs::path& file) {
    std::ofstream(file) << "data";
    struct stat status {};
    stat(file.c_str(), &status);
    pc::dos::host::ShareClaim claim;
    claim.write = claim.compatibility = true;
    pc::dos::host::ClaimOutcome outcome =
        pc::dos::host::ClaimShare(status.st_dev, status.st_ino, claim, [](const auto&) { return true; });
    pc::dos::host::ReleaseShare(outcome.hold);
    return outcome.result;
}

// XDG_RUNTIME_DIR in a fresh folder for the test, as shared as /tmp is.
class ShareLockFolder : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "varnoll-runtime-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        runtime_ = pattern;
        fs::permissions(runtime_, fs::perms::all | fs::perms::sticky_bit);
        const char* before = getenv("XDG_RUNTIME_DIR");
        saved_ = before ? before : "";
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_.empty()) unsetenv("XDG_RUNTIME_DIR");
        else setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(runtime_, ignored);
    }
    fs::path Folder() const { return runtime_ / "varnoll-share"; }

    fs::path runtime_;
    std::string saved_;
};

TEST_F(ShareLockFolder, TheFolderIsMadePrivateUnderTheRuntimeDirectory) {
    EXPECT_EQ(pc::dos::host::ShareLockDirectory(), Folder().string());
    mode_t old = umask(0);
    ClaimResult result = ClaimOn(runtime_ / "data");
    umask(old);
    EXPECT_EQ(result, ClaimResult::Taken);
    struct stat status {};
    ASSERT_EQ(lstat(Folder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u) << "whatever the umask";
}

TEST_F(ShareLockFolder, OurOwnFolderOpenToOthersIsClosedToThem) {
    fs::create_directory(Folder());
    fs::permissions(Folder(), fs::perms::all);
    EXPECT_EQ(ClaimOn(runtime_ / "data"), ClaimResult::Taken);
    EXPECT_EQ(fs::status(Folder()).permissions(), fs::perms::owner_all);
}

TEST_F(ShareLockFolder, AFolderAStrangerMadeOrLinkedIsNeverUsed) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody to play the stranger";
    fs::path elsewhere = runtime_ / "elsewhere";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a stranger's folder",
         [&] {
             fs::create_directory(Folder());
             fs::permissions(Folder(), fs::perms::owner_all);
             ASSERT_EQ(chown(Folder().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
         }},
        {"a link to a folder of ours",
         [&] {
             fs::create_directory(elsewhere);
             fs::permissions(elsewhere, fs::perms::owner_all);
             fs::create_directory_symlink(elsewhere, Folder());
         }},
        {"a plain file", [&] { std::ofstream(Folder()) << ""; }},
    };
    for (const Case& test : cases) {
        std::error_code ignored;
        fs::remove_all(Folder(), ignored);
        fs::remove_all(elsewhere, ignored);
        test.plant();
        EXPECT_EQ(ClaimOn(runtime_ / "data"), ClaimResult::Unavailable) << test.what;
        EXPECT_TRUE(!fs::exists(elsewhere) || fs::is_empty(elsewhere))
            << test.what << ": nothing made through the link";
    }
}

TEST_F(ShareLockFolder, ALockFileThatIsALinkOrAStrangersIsNeverUsed) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody to play the stranger";
    fs::path data = runtime_ / "data";
    std::ofstream(data) << "data";
    ASSERT_EQ(ClaimOn(data), ClaimResult::Taken) << "the folder is made";
    struct stat status {};
    ASSERT_EQ(stat(data.c_str(), &status), 0);
    char name[64];
    std::snprintf(name, sizeof name, "%llx-%llx.lck", (unsigned long long)status.st_dev,
                  (unsigned long long)status.st_ino);
    fs::path lock = Folder() / name, target = runtime_ / "target";
    std::ofstream(target) << "";
    fs::create_symlink(target, lock);
    EXPECT_EQ(ClaimOn(data), ClaimResult::Unavailable) << "a link";
    fs::remove(lock);
    std::ofstream(lock) << "";
    ASSERT_EQ(chown(lock.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_EQ(ClaimOn(data), ClaimResult::Unavailable) << "a stranger's file";
    fs::remove(lock);
    EXPECT_EQ(ClaimOn(data), ClaimResult::Taken);
}

}  // namespace
