// A panorama larger than the texture budget, opened by the real program with
// a small store budget: its finer levels go to a locked file in the cache
// directory, the view settles showing the picture, and the file is gone
// after `q`, after a switch to another panorama, and, after the program is
// killed, at the next start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/session.h"
#include "tests/support/scratch_directory.h"

namespace {

using ::testing::HasSubstr;

// The tile store files in `directory`.
std::vector<std::string> storeFiles(const std::string& directory) {
    std::vector<std::string> found;
    DIR* dir = opendir(directory.c_str());
    if (!dir) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("orbisk-store-", 0) == 0) found.push_back(directory + "/" + name);
    }
    closedir(dir);
    return found;
}

// True when another process holds the file's lock.
bool lockedElsewhere(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return locked;
}

class StreamedPanorama : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(base.path().empty());
        cache = base.path() + "/cache";
        stores = cache + "/orbisk";
        pictures = base.path() + "/pictures";
        ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(pictures.c_str(), 0700), 0);
        // 6000 x 1200: about 39 MB of tile textures with their levels, past
        // the 16 MB budget; its levels, past a store budget of 1 MB. A
        // second, small picture in the same folder to switch to.
        const std::string command = "cd '" + pictures +
                                    "' && convert -size 1200x6000 gradient:red-blue -rotate 90 a-large.png && "
                                    "convert -size 512x128 gradient:green-yellow b-small.png";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    std::unique_ptr<Session> start() {
        return std::make_unique<Session>(
            800, 600, 24, std::vector<std::string>{"-texmem", "16", "-cache", "1", pictures + "/a-large.png"},
            std::vector<std::string>{"XDG_CACHE_HOME=" + cache, "ORBISK_TRACE=ft"});
    }

    // Waits for the large panorama's view to settle and returns its store
    // file, checked to be the only one and locked by the program.
    std::string settledStore(Session& session) {
        const auto settled = session.waitForView(
            [](const FrameState& state) { return state.atRest() && state.file.find("a-large") != std::string::npos; });
        EXPECT_TRUE(settled) << session.process().stderrText();
        const std::vector<std::string> files = storeFiles(stores);
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1) return std::string();
        EXPECT_TRUE(lockedElsewhere(files[0]));
        EXPECT_THAT(session.process().stderrText(), HasSubstr("streamed"));
        return files[0];
    }

    ScratchDirectory base{"orbisk-e2e-streamed"};
    std::string cache, stores, pictures;
};

TEST_F(StreamedPanorama, TheStoreFileIsGoneAfterQuit) {
    auto session = start();
    REQUIRE_SESSION(*session);
    ASSERT_NE(session->waitForWindow(), 0u) << session->process().stderrText();
    const std::string store = settledStore(*session);
    ASSERT_FALSE(store.empty());
    // The memory lines of the trace name the file the tiles went to.
    EXPECT_THAT(session->process().stderrText(), HasSubstr("tile store " + store));
    EXPECT_EQ(session->pressUntilExit(session->window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
    EXPECT_TRUE(storeFiles(stores).empty());
}

TEST_F(StreamedPanorama, TheStoreFileIsGoneAfterASwitchToAnotherPanorama) {
    auto session = start();
    REQUIRE_SESSION(*session);
    ASSERT_NE(session->waitForWindow(), 0u) << session->process().stderrText();
    ASSERT_FALSE(settledStore(*session).empty());
    session->press(XK_Page_Down);
    ASSERT_TRUE(session->waitForView(
        [](const FrameState& state) { return state.atRest() && state.file.find("b-small") != std::string::npos; }))
        << session->process().stderrText();
    EXPECT_TRUE(storeFiles(stores).empty());
    EXPECT_EQ(session->pressUntilExit(session->window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

TEST_F(StreamedPanorama, TheStoreFileOfAKilledRunIsGoneAtTheNextStart) {
    std::string store;
    {
        auto session = start();
        REQUIRE_SESSION(*session);
        ASSERT_NE(session->waitForWindow(), 0u) << session->process().stderrText();
        store = settledStore(*session);
        ASSERT_FALSE(store.empty());
        ASSERT_EQ(kill(session->process().pid(), SIGKILL), 0);
        ASSERT_TRUE(session->process().waitForExit(kExitTimeoutMs));
    }
    struct stat info {};
    ASSERT_EQ(stat(store.c_str(), &info), 0) << "a killed run leaves its file";
    EXPECT_FALSE(lockedElsewhere(store));
    auto next = start();
    REQUIRE_SESSION(*next);
    ASSERT_NE(next->waitForWindow(), 0u) << next->process().stderrText();
    EXPECT_NE(stat(store.c_str(), &info), 0) << "the next start removes it";
    EXPECT_EQ(next->pressUntilExit(next->window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

}  // namespace
