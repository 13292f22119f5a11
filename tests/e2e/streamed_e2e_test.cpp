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

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
#if defined(__SANITIZE_ADDRESS__)
    // The program under test is built as this test is: the address
    // sanitizer's shadow and quarantine hold hundreds of megabytes of their own.
    GTEST_SKIP() << "the address sanitizer's own memory is no measure of the program's";
#endif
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

// The picture column the camera looks at through window pixel (x, y),
// counted from the upper left, for a full-circle cylinder panorama of
// width x height pixels: the wall is 1 high and width / height / 2 pi in
// radius around the eye; the view is turned by the pitch about x, then by
// the heading and a quarter turn about y. Written out here, apart from the
// program.
double columnSeen(double heading, double pitch, double verticalFov, int windowWidth, int windowHeight, int x, int y,
                  int width) {
    const double pi = 3.14159265358979323846;
    const double aspect = static_cast<double>(windowWidth) / windowHeight;
    const double halfTan = std::tan(verticalFov * pi / 360.0);
    const double xn = 2.0 * (x + 0.5) / windowWidth - 1.0;
    const double yn = 1.0 - 2.0 * (y + 0.5) / windowHeight;
    const double eye[3] = {xn * aspect * halfTan, yn * halfTan, -1.0};
    // Model coordinates: the inverse of the view's rotation, its transpose.
    const double p = pitch * pi / 180.0, h = (heading + 90.0) * pi / 180.0;
    const double y1 = std::cos(p) * eye[1] + std::sin(p) * eye[2];
    const double z1 = -std::sin(p) * eye[1] + std::cos(p) * eye[2];
    const double x2 = std::cos(h) * eye[0] - std::sin(h) * z1;
    const double z2 = std::sin(h) * eye[0] + std::cos(h) * z1;
    (void)y1;
    double angle = std::atan2(z2, x2);
    if (angle < 0.0) angle += 2.0 * pi;
    return angle / (2.0 * pi) * width;
}

// A 40000 x 8000 panorama whose colours code their column, with a texture
// budget of 64 MB (its tiles would take 2.2 GB): every sampled window pixel
// shows the column the camera looks at there, at the start view and zoomed
// in to about a picture pixel a window pixel, and while it turns, before its
// finer textures have come, no pixel is a hole: each shows its column to
// within a texel of the coarse level.
TEST_F(StreamedPanorama, APositionCodedPanoramaShowsItsColumnsAtEveryZoomAndWhileItTurns) {
    const int width = 40000, height = 8000;
    const std::string png = pictures + "/coded.png";
    {
        // One row codes every column: red its place within a run of 256,
        // green the run, blue a constant the clear colour does not have.
        // Every row of the picture is the same.
        std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
        for (int x = 0; x < width; ++x) {
            row[static_cast<size_t>(x) * 3] = static_cast<unsigned char>(x % 256);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>(x / 256);
            row[static_cast<size_t>(x) * 3 + 2] = 128;
        }
        std::ofstream out(base.path() + "/row.rgb", std::ios::binary);
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    // The first row as it is, every other one as the PNG filter "Up"
    // gives it (all zero): a picture of 960 MB in a file of a megabyte.
    const std::string script =
        "import struct, zlib\n"
        "w, h = " + std::to_string(width) + ", " + std::to_string(height) + "\n"
        "first = b'\\0' + open('" + base.path() + "/row.rgb', 'rb').read()\n"
        "same = b'\\2' + bytes(3 * w)\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "z = zlib.compressobj(9)\n"
        "data = z.compress(first) + b''.join(z.compress(same) for y in range(h - 1)) + z.flush()\n"
        "open('" + png + "', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))"
        " + chunk(b'IDAT', data) + chunk(b'IEND', b''))\n";
    std::ofstream(base.path() + "/write.py") << script;
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + base.path() + "/write.py'").c_str()), 0);

    Session session(800, 600, 24, {"-texmem", "64", "-cache", "64", png}, {"XDG_CACHE_HOME=" + cache});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    // Every 37th pixel each way, away from the window's edges, against the
    // column the state's camera looks at; `tolerance` picture pixels. A
    // pixel that should show a place within the tolerance of a run's end
    // may blend two runs (red 255 and 0), and says nothing.
    const auto expectColumns = [&](const WindowImage& image, const FrameState& state, double tolerance) {
        const double verticalFov = 50.0 / state.zoom;
        int checked = 0;
        for (int y = 20; y < image.height - 20; y += 37)
            for (int x = 20; x < image.width - 20; x += 37) {
                const Rgb& pixel = image.at(x, y);
                ASSERT_NEAR(pixel.b, 128, 2) << "not the picture at " << x << "," << y;
                const double seen =
                    columnSeen(state.heading, state.pitch, verticalFov, image.width, image.height, x, y, width);
                const double inRun = std::fmod(seen, 256.0);
                if (inRun < tolerance + 2.0 || inRun > 256.0 - tolerance - 2.0) continue;
                double du = pixel.g * 256.0 + pixel.r + 0.5 - seen;
                du -= width * std::round(du / width);
                EXPECT_LE(std::fabs(du), tolerance)
                    << "at " << x << "," << y << " heading " << state.heading << " zoom " << state.zoom << " colour "
                    << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b);
                ++checked;
            }
        EXPECT_GT(checked, 100);
    };
    const auto restingView = [&]() -> std::optional<std::pair<WindowImage, FrameState>> {
        auto image = session.waitForView({}, kHugeLoadTimeoutMs);
        auto state = session.frameState();
        if (!image || !state) return std::nullopt;
        return std::make_pair(*image, *state);
    };
    auto start = restingView();
    ASSERT_TRUE(start) << session.process().stderrText();
    EXPECT_NEAR(start->second.zoom, 1.0, 1e-3);
    expectColumns(start->first, start->second, 3.0);

    // Zoomed in until a window pixel is about a picture pixel: the view at
    // zoom 1 shows 50 degrees of a wall 8000 pixels high and 1.27 high
    // around, about ten picture pixels a window pixel.
    for (int i = 0; i < 40 && session.frameState() && session.frameState()->zoom < 9.0; ++i) {
        session.press(XK_plus);
        session.waitForFrame([](const FrameState& state) { return state.screen == "view"; });
    }
    auto zoomed = restingView();
    ASSERT_TRUE(zoomed);
    ASSERT_GE(zoomed->second.zoom, 9.0);
    expectColumns(zoomed->first, zoomed->second, 3.0);

    // Turned: the first frame after, before the finer textures of what came
    // into view may all be there, shows the coarse level (level 3, texels of
    // 8 pixels) where they are missing, and never a hole.
    int streamingFramesSeen = 0;
    for (int turn = 0; turn < 6; ++turn) {
        session.press(XK_Right, 20);
        const int inputs = session.inputsGiven();
        const auto state =
            session.waitForFrame([inputs](const FrameState& s) { return s.inputs >= inputs && s.screen == "view"; });
        ASSERT_TRUE(state);
        // Read at once; the state after it tells the view (the heading no
        // longer changes, later frames only sharpen it).
        const std::optional<WindowImage> image = grabWindow(session.x(), session.window());
        const std::optional<FrameState> now = session.frameState();
        ASSERT_TRUE(image && now);
        ASSERT_EQ(image->width, now->width);
        ASSERT_EQ(image->height, now->height);
        if (state->streaming) ++streamingFramesSeen;
        expectColumns(*image, *now, 8.0 + 3.0);
        ASSERT_TRUE(session.waitForView({}, kHugeLoadTimeoutMs));
    }
    RecordProperty("StreamingFramesSeen", std::to_string(streamingFramesSeen));
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

}  // namespace
