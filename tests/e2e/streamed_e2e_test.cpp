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

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/session.h"
#include "tests/support/scratch_directory.h"

namespace {

using ::testing::HasSubstr;

// A picture of hundreds of megabytes under a sanitizer on a loaded machine.
constexpr int kHugeLoadTimeoutMs = 240000;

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

// The peak resident set of the process: VmHWM of /proc/PID/status, in
// bytes; 0 when it cannot be read.
unsigned long long peakResidentBytes(pid_t pid) {
    FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!status) return 0;
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %llu kB", &kb) == 1) break;
    std::fclose(status);
    return kb * 1024ull;
}

// A 16000 x 8000 picture, 384 MB of pixels, opened with budgets of 16 MB of
// textures and 8 MB of store: a plain PNG goes row by row into the store's
// file, and the process never holds more than its budgets and 200 MB.
TEST_F(StreamedPanorama, ThePeakResidentSetStaysWithinTheBudgetsWhateverThePicturesSize) {
    // Written with zlib directly, at its fastest level: rows of three
    // patterns, so it is quick to write and to read.
    const std::string png = pictures + "/huge.png";
    const std::string script =
        "import struct, zlib\n"
        "w, h = 16000, 8000\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "rows = [b'\\0' + bytes((x * 7 + k * 50) % 256 for x in range(3 * w)) for k in range(3)]\n"
        "z = zlib.compressobj(1)\n"
        "data = b''.join(z.compress(rows[(y // 100) % 3]) for y in range(h)) + z.flush()\n"
        "open('" + png + "', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))"
        " + chunk(b'IDAT', data) + chunk(b'IEND', b''))\n";
    const std::string scriptPath = base.path() + "/write.py";
    FILE* out = std::fopen(scriptPath.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(script.c_str(), out);
    std::fclose(out);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + scriptPath + "'").c_str()), 0);

    Session session(800, 600, 24, {"-texmem", "16", "-cache", "8", png},
                    {"XDG_CACHE_HOME=" + cache, "ORBISK_TRACE=f"});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    ASSERT_TRUE(session.waitForView([](const FrameState& state) { return state.atRest(); }, kHugeLoadTimeoutMs))
        << session.process().stderrText();
    EXPECT_THAT(session.process().stderrText(), HasSubstr("row by row"));
    EXPECT_THAT(session.process().stderrText(), HasSubstr("16000 x 8000 streamed"));
    // A turn brings other tiles from the store.
    session.press(XK_Right, 20);
    ASSERT_TRUE(session.waitForView([](const FrameState& state) { return state.atRest(); }, kHugeLoadTimeoutMs));
    const unsigned long long peak = peakResidentBytes(session.process().pid());
    ASSERT_GT(peak, 0u);
    const unsigned long long mb = 1024ull * 1024ull;
    RecordProperty("PeakResidentMB", std::to_string(peak / mb));
    EXPECT_LE(peak, (16 + 8 + 200) * mb) << "peak resident set " << peak / mb << " MB";
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

}  // namespace
