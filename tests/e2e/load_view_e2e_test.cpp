// A panorama too large for the graphics memory is shown while it loads: the
// parts whose coarse textures are in are drawn, the rest stays black, the
// progress bar stays over the view until the load ends, and the view the
// user turns to meanwhile is kept when the load is done.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/picture_files.h"
#include "tests/support/fifo_writer.h"
#include "tests/e2e/session.h"
#include "tests/support/temporary_directory.h"

namespace {

constexpr int kWindowWidth = 512;
constexpr int kWindowHeight = 384;
const Rgb kTopColour{200, 40, 40};
const Rgb kBottomColour{40, 200, 40};
// The progress bar's done part.
const Rgb kBarColour{38, 102, 217};

// An 8192 x 2048 PNG, written with zlib by Python: its upper half red, its
// lower half green. At a 16 MB texture budget it loads streamed.
std::vector<unsigned char> twoHalvesPng(TemporaryDirectory& directory) {
    const std::string png = directory.file("halves.png");
    const std::string script = directory.file("write.py");
    {
        std::ofstream out(script);
        out << "import struct, zlib\n"
               "w, h = 8192, 2048\n"
               "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
               "top = b'\\0' + bytes((200, 40, 40)) * w\n"
               "bottom = b'\\0' + bytes((40, 200, 40)) * w\n"
               "z = zlib.compressobj(1)\n"
               "data = b''.join(z.compress(top if y < h // 2 else bottom) for y in range(h)) + z.flush()\n"
               "open('"
            << png
            << "', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))"
               " + chunk(b'IDAT', data) + chunk(b'IEND', b''))\n";
    }
    if (std::system(("/usr/bin/python3 '" + script + "'").c_str()) != 0) return {};
    std::ifstream in(png, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The share of a band of window rows (fractions from the top) whose pixels
// are within a few levels of `colour`.
double shareOf(const WindowImage& image, const Rgb& colour, double fromTop, double toTop) {
    int matching = 0, all = 0;
    for (int y = static_cast<int>(image.height * fromTop); y < static_cast<int>(image.height * toTop); y += 4)
        for (int x = 0; x < image.width; x += 4) {
            ++all;
            if (colourDifference(image.at(x, y), colour) <= 12) ++matching;
        }
    return all ? static_cast<double>(matching) / all : 0.0;
}

// Where the progress bar's done part begins: just inside its left end.
Rgb barStart(const WindowImage& image) {
    return image.at(static_cast<int>(image.width * 0.31), static_cast<int>(image.height * (1.0 - 0.4025)));
}

// The program started on a FIFO named `fifoName` in a folder of the test's
// own, at a 16 MB texture budget; the test feeds the picture through `fd`.
class LoadView : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        png = twoHalvesPng(directory);
        ASSERT_GT(png.size(), 1000u);
    }
    void TearDown() override {
        if (fd >= 0) close(fd);
    }
    // Starts the program on the FIFO and opens its writing end.
    void start(const std::string& fifoName) {
        fifo = directory.file(fifoName);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        program = std::make_unique<Session>(kWindowWidth * 2, kWindowHeight * 2, 24,
                                            std::vector<std::string>{"-texmem", "16", fifo},
                                            std::vector<std::string>{"XDG_CACHE_HOME=" + directory.path()});
        REQUIRE_SESSION(*program);
        ASSERT_NE(program->waitForWindow(), 0u) << program->process().stderrText();
        fd = openFifoForWriting(fifo, kWindowTimeoutMs);
        ASSERT_GE(fd, 0) << "the program never opened the panorama";
    }
    // Writes the picture's bytes [from, to) into the FIFO.
    bool feed(size_t from, size_t to) {
        return writeAll(fd, std::vector<unsigned char>(png.begin() + static_cast<long>(from),
                                                       png.begin() + static_cast<long>(to)));
    }
    // Closes the FIFO's writing end: the picture ends there.
    void endPicture() {
        close(fd);
        fd = -1;
    }

    TemporaryDirectory directory;
    std::vector<unsigned char> png;
    std::string fifo;
    std::unique_ptr<Session> program;
    int fd = -1;
};

TEST_F(LoadView, TheLoadedPartIsShownWithTheBarAndTheViewTurnedToIsKept) {
    ASSERT_NO_FATAL_FAILURE(start("slow.png"));
    Session& session = *program;

    // A little more than the upper half's bytes: its tile rows are cut,
    // the lower half's rows are not all there. At pitch 0 the window's
    // top quarter sees the picture's rows from 20 to 35 percent down, its
    // bottom quarter those from 65 to 80 percent.
    const size_t part = png.size() * 55 / 100;
    ASSERT_TRUE(feed(0, part));

    // Each look waits for the program's next frame of the load: the upper
    // half's tiles come with the frames.
    std::optional<WindowImage> partial;
    unsigned seen = 0;
    for (const long long deadline = monotonicMs() + kViewTimeoutMs; monotonicMs() < deadline;) {
        const std::optional<FrameState> state = session.waitForFrame([&](const FrameState& frame) {
            return frame.frame > seen && frame.screen == "loading-view" && !frame.fading;
        });
        if (!state) break;
        seen = state->frame;
        partial = grabWindow(session.x(), session.window());
        if (partial && shareOf(*partial, kTopColour, 0.0, 0.25) > 0.95) break;
    }
    ASSERT_TRUE(partial) << "the load was never shown";
    EXPECT_GT(shareOf(*partial, kTopColour, 0.0, 0.25), 0.95) << "the upper half was not drawn";
    EXPECT_GT(shareOf(*partial, Rgb{0, 0, 0}, 0.75, 1.0), 0.95) << "what is not loaded was not left black";
    EXPECT_EQ(shareOf(*partial, kBottomColour, 0.0, 1.0), 0.0);
    EXPECT_LE(colourDifference(barStart(*partial), kBarColour), 12) << "no progress bar over the view";

    // The camera works during the load, within the panorama's limits.
    const std::optional<FrameState> before = session.frameState();
    ASSERT_TRUE(before);
    session.press(XK_Left, 6);
    session.press(XK_Up, 2);
    const std::optional<FrameState> turned =
        session.waitForFrame([](const FrameState& state) { return state.screen == "loading-view"; });
    ASSERT_TRUE(turned) << "no frame of the load after the keys";
    EXPECT_GT(std::fabs(turned->heading - before->heading), 1.0);
    EXPECT_GT(std::fabs(turned->pitch - before->pitch), 0.5);

    ASSERT_TRUE(feed(part, png.size()));
    endPicture();
    const std::optional<WindowImage> view = session.waitForView();
    ASSERT_TRUE(view) << session.process().stderrText();
    const std::optional<FrameState> done = session.frameState();
    ASSERT_TRUE(done);
    EXPECT_NEAR(done->heading, turned->heading, 1e-3) << "the view was reset at the end of the load";
    EXPECT_NEAR(done->pitch, turned->pitch, 1e-3);
    EXPECT_EQ(done->file, fifo);
    EXPECT_GT(shareOf(*view, kBottomColour, 0.8, 1.0), 0.95) << "the lower half did not come";
    EXPECT_LE(shareOf(*view, Rgb{0, 0, 0}, 0.0, 1.0), 0.0) << "black left in the loaded panorama";
    EXPECT_GT(colourDifference(barStart(*view), kBarColour), 12) << "the progress bar stayed";
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

// A load given up (the file ends early) takes what was shown of it away:
// the program, with nothing else to show, ends with the reason.
TEST_F(LoadView, APictureThatEndsEarlyEndsTheProgramWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(start("cut.png"));
    Session& session = *program;
    ASSERT_TRUE(feed(0, png.size() / 2));
    ASSERT_TRUE(session.waitForFrame([](const FrameState& state) { return state.screen == "loading-view"; }));
    endPicture();
    const Window box = waitForWindow(session.x(), "Error", kWindowTimeoutMs);
    ASSERT_NE(box, 0u) << "no Error box; stderr: " << session.process().stderrText();
    EXPECT_EQ(session.process().stderrText().rfind("Unable to open file " + fifo + "\n", 0), 0u)
        << session.process().stderrText();
    EXPECT_EQ(session.pressUntilExit(box, XK_Return, kExitTimeoutMs), std::optional<int>(1));
}

// Page Down during the load leaves it for the next picture of the folder,
// which is then shown as any other.
TEST_F(LoadView, ASwitchDuringTheLoadShowsTheNextPicture) {
    // Named to come right after the FIFO, before the picture it is fed from.
    const std::string next = directory.file("b.jpg");
    ASSERT_TRUE(writeJpeg(next, 1440, 240, 1));
    ASSERT_NO_FATAL_FAILURE(start("a.png"));
    Session& session = *program;
    ASSERT_TRUE(feed(0, png.size() / 2));
    ASSERT_TRUE(session.waitForFrame([](const FrameState& state) { return state.screen == "loading-view"; }));

    session.press(XK_Page_Down);
    const std::optional<WindowImage> view =
        session.waitForView([&](const FrameState& state) { return state.file == next; });
    endPicture();
    const std::optional<FrameState> last = session.frameState();
    ASSERT_TRUE(view) << session.process().stderrText() << (last ? last->screen + " " + last->file : "");
    EXPECT_LT(shareOf(*view, kTopColour, 0.0, 1.0), 0.01) << "the load left was still drawn";
    EXPECT_LT(shareOf(*view, Rgb{0, 0, 0}, 0.0, 1.0), 0.05);
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

}  // namespace
