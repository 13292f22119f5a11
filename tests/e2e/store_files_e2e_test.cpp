// Tile store files left by runs that were killed are removed when the
// program starts, in the cache directory and the temporary directory its
// environment names; a store file that a running instance holds locked is
// kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/e2e/session.h"
#include "tests/support/scratch_directory.h"

namespace {

using ::testing::HasSubstr;

bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// An open file of a few bytes at `path`; -1 when it cannot be made.
int makeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 && write(fd, "tile", 4) != 4) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(EndToEnd, StoreFilesOfKilledRunsGoAtStartWhileAFileInUseStays) {
    ScratchDirectory base("orbisk-e2e-stores");
    ASSERT_FALSE(base.path().empty());
    const std::string cache = base.path() + "/cache";
    const std::string stores = cache + "/orbisk";
    const std::string temporary = base.path() + "/tmp";
    ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(stores.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);

    // The lock of a killed process is gone with it: its files are unlocked.
    const std::string staleInCache = stores + "/orbisk-store-99999-0";
    const std::string staleInTemporary = temporary + "/orbisk-store-99999-1";
    const std::string inUse = stores + "/orbisk-store-99998-0";
    const std::string notAStore = stores + "/orbisk-notes";
    for (const std::string& path : {staleInCache, staleInTemporary, notAStore}) {
        const int fd = makeFile(path);
        ASSERT_GE(fd, 0) << path;
        close(fd);
    }
    const int held = makeFile(inUse);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    Session session(800, 600, 24, {}, {"XDG_CACHE_HOME=" + cache, "TMPDIR=" + temporary, "ORBISK_TRACE=f"});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    EXPECT_FALSE(exists(staleInCache));
    EXPECT_FALSE(exists(staleInTemporary));
    EXPECT_TRUE(exists(inUse));
    EXPECT_TRUE(exists(notAStore));
    const std::string trace = session.process().stderrText();
    EXPECT_THAT(trace, HasSubstr("removed the tile store files of killed runs in " + stores + ": 1\n"));
    EXPECT_THAT(trace, HasSubstr("removed the tile store files of killed runs in " + temporary + ": 1\n"));
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
    EXPECT_TRUE(exists(inUse)) << "a file in use outlives another instance's run";
    close(held);
}

}  // namespace
