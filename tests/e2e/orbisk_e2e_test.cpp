// The real program on a private Xvfb per test: what the user sees on the
// screen and on standard error, and how the process ends. Every wait is
// bounded; the process group and the X server go away with the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_server.h"

namespace {

using ::testing::HasSubstr;

// Generous for a sanitizer build decoding the built-in panorama on a
// software renderer, yet a hang still ends the test.
constexpr int kWindowTimeoutMs = 30000;
constexpr int kExitTimeoutMs = 20000;

std::string orbiskBinary() {
    const char* path = std::getenv("ORBISK_BINARY");
    return path ? path : "";
}

// One run of the program on a screen of its own.
class Session {
public:
    Session(int width, int height, int depth, const std::vector<std::string>& args)
        : server_(width, height, depth) {
        if (!server_.running()) return;
        x_ = std::make_unique<XConnection>(server_.display());
        process_ = std::make_unique<ChildProcess>(orbiskBinary(), args, server_.display());
    }

    bool ready() const { return server_.running() && x_ && *x_ && process_ && process_->started(); }
    Display* x() const { return x_->get(); }
    ChildProcess& process() { return *process_; }

    // Presses `key` in `window` every half second until the process ends or
    // the time is up; a key pressed before the program listens is lost, and
    // a box may take a moment to take the focus.
    std::optional<int> pressUntilExit(Window window, KeySym key, int timeoutMs) {
        const long long deadline = monotonicMs() + timeoutMs;
        while (monotonicMs() < deadline) {
            pressKey(x(), window, key);
            if (auto code = process_->waitForExit(500)) return code;
        }
        return process_->waitForExit(0);
    }

private:
    XvfbServer server_;
    std::unique_ptr<XConnection> x_;
    std::unique_ptr<ChildProcess> process_;
};

#define REQUIRE_SESSION(session)                                                          \
    ASSERT_FALSE(orbiskBinary().empty()) << "ORBISK_BINARY is not set";                   \
    ASSERT_TRUE((session).ready()) << "could not start Xvfb or " << orbiskBinary()

std::string repeatTagBox() {
    return "ERROR: dummy -tile 128 -tile 64 \n"
           "       " +
           std::string(16, ' ') + "^^^^^ repeat tag\n";
}

TEST(EndToEnd, RepeatedTagShowsTheErrorBoxAndExitsOneWhenItIsClosed) {
    Session session(800, 600, 24, {"-tile", "128", "-tile", "64"});
    REQUIRE_SESSION(session);
    const Window box = waitForWindow(session.x(), "Error", kWindowTimeoutMs);
    ASSERT_NE(box, 0u) << "no Error box; stderr: " << session.process().stderrText();
    EXPECT_THAT(session.process().stderrText(), HasSubstr(repeatTagBox()));
    EXPECT_EQ(findWindowByTitle(session.x(), "Orbisk", TitleMatch::Prefix), 0u) << "the window opened anyway";
    EXPECT_TRUE(session.process().running()) << "ended before its box was closed";
    EXPECT_EQ(session.pressUntilExit(box, XK_Return, kExitTimeoutMs), std::optional<int>(1));
}

TEST(EndToEnd, BorderModeOutsideZeroToTwoIsRefused) {
    Session session(800, 600, 24, {"-border", "5"});
    REQUIRE_SESSION(session);
    const Window box = waitForWindow(session.x(), "Error", kWindowTimeoutMs);
    ASSERT_NE(box, 0u) << "no Error box; stderr: " << session.process().stderrText();
    EXPECT_THAT(session.process().stderrText(),
                HasSubstr("ERROR: dummy -border 5 \n" + std::string(7 + 14, ' ') +
                          "^ invalid -border type argument (0=no Border, 1=SW-Border, 2=HW-Border)\n"));
    EXPECT_EQ(session.pressUntilExit(box, XK_Return, kExitTimeoutMs), std::optional<int>(1));
}

TEST(EndToEnd, EightBitScreenIsRefusedBeforeAnythingElse) {
    Session session(640, 480, 8, {});
    REQUIRE_SESSION(session);
    // GTK cannot draw on a palette screen: the text goes to stderr alone and
    // the program must not wait for a box that never appears.
    const std::optional<int> code = session.process().waitForExit(kExitTimeoutMs);
    ASSERT_TRUE(code) << "still running on an 8-bit screen";
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(session.process().stderrText(), "Please change to 16 bit color depth or more!\n");
    EXPECT_EQ(findWindowByTitle(session.x(), "Orbisk", TitleMatch::Prefix), 0u);
}

TEST(EndToEnd, UnreachableDisplayIsReportedByGlutWithExitCodeOne) {
    ASSERT_FALSE(orbiskBinary().empty()) << "ORBISK_BINARY is not set";
    // The colour-depth check cannot ask such a display and leaves it to glutInit.
    ChildProcess orbisk(orbiskBinary(), {}, ":" + std::to_string(30000 + getpid() % 1000));
    ASSERT_TRUE(orbisk.started());
    EXPECT_EQ(orbisk.waitForExit(kExitTimeoutMs), std::optional<int>(1));
    EXPECT_THAT(orbisk.stderrText(), HasSubstr("failed to open display"));
}

TEST(EndToEnd, MissingPanoramaFileIsReportedAfterTheWindowIsUp) {
    Session session(800, 600, 24, {"no-such-file.jpg"});
    REQUIRE_SESSION(session);
    const Window box = waitForWindow(session.x(), "Error", kWindowTimeoutMs);
    ASSERT_NE(box, 0u) << "no Error box; stderr: " << session.process().stderrText();
    EXPECT_NE(findWindowByTitle(session.x(), "Orbisk", TitleMatch::Prefix), 0u) << "the box came before the window";
    EXPECT_THAT(session.process().stderrText(), HasSubstr("Unable to open file no-such-file.jpg\n"));
    EXPECT_EQ(session.pressUntilExit(box, XK_Return, kExitTimeoutMs), std::optional<int>(1));
}

// The window opens on 15-, 16- and 24-bit screens, and closing it the way a
// window manager does ends the program normally.
class WindowAtDepthTest : public ::testing::TestWithParam<int> {};

TEST_P(WindowAtDepthTest, OpensTheOrbiskWindowAndClosingItExitsZero) {
    Session session(800, 600, GetParam(), {});
    REQUIRE_SESSION(session);
    // The rate report adds " (x FPS)" to the title after three seconds.
    const Window window = waitForWindow(session.x(), "Orbisk", kWindowTimeoutMs, TitleMatch::Prefix);
    ASSERT_NE(window, 0u) << "no Orbisk window; stderr: " << session.process().stderrText();
    const auto size = windowSize(session.x(), window);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 512);
    EXPECT_EQ(size->height, 384);
    ASSERT_TRUE(requestClose(session.x(), window));
    EXPECT_EQ(session.process().waitForExit(kExitTimeoutMs), std::optional<int>(0))
        << "stderr: " << session.process().stderrText();
}

INSTANTIATE_TEST_SUITE_P(Depths, WindowAtDepthTest, ::testing::Values(15, 16, 24),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "bit"; });

TEST(EndToEnd, QuitKeyEndsWithExitCodeZero) {
    Session session(800, 600, 24, {});
    REQUIRE_SESSION(session);
    const Window window = waitForWindow(session.x(), "Orbisk", kWindowTimeoutMs, TitleMatch::Prefix);
    ASSERT_NE(window, 0u) << "no Orbisk window; stderr: " << session.process().stderrText();
    // Keys count only once the load has begun; until then 'q' is ignored.
    EXPECT_EQ(session.pressUntilExit(window, XK_q, kWindowTimeoutMs), std::optional<int>(0))
        << "stderr: " << session.process().stderrText();
    EXPECT_EQ(session.process().stderrText(), "");
}

TEST(EndToEnd, FullscreenOptionCoversTheScreen) {
    Session session(800, 600, 24, {"-full", "yes"});
    REQUIRE_SESSION(session);
    const Window window = waitForWindow(session.x(), "Orbisk", kWindowTimeoutMs, TitleMatch::Prefix);
    ASSERT_NE(window, 0u) << "no Orbisk window; stderr: " << session.process().stderrText();
    std::optional<WindowSize> size;
    for (const long long deadline = monotonicMs() + kWindowTimeoutMs; monotonicMs() < deadline; usleep(50000)) {
        size = windowSize(session.x(), window);
        if (size && size->width == 800 && size->height == 600) break;
    }
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 800);
    EXPECT_EQ(size->height, 600);
    EXPECT_EQ(session.pressUntilExit(window, XK_Escape, kWindowTimeoutMs), std::optional<int>(0));
}

TEST(EndToEnd, WindowShowsAPicture) {
    Session session(800, 600, 24, {});
    REQUIRE_SESSION(session);
    const Window window = waitForWindow(session.x(), "Orbisk", kWindowTimeoutMs, TitleMatch::Prefix);
    ASSERT_NE(window, 0u);
    // A window nothing has drawn into stays black on Xvfb; the loading screen
    // and the panorama both light it up.
    bool drawn = false;
    for (const long long deadline = monotonicMs() + kWindowTimeoutMs; !drawn && monotonicMs() < deadline;
         usleep(100000)) {
        for (const auto& point : {std::make_pair(256, 96), std::make_pair(256, 192), std::make_pair(10, 10)}) {
            const auto pixel = windowPixel(session.x(), window, point.first, point.second);
            if (pixel && pixel->r + pixel->g + pixel->b > 60) drawn = true;
        }
    }
    EXPECT_TRUE(drawn) << "the window stayed black";
    EXPECT_EQ(session.pressUntilExit(window, XK_q, kWindowTimeoutMs), std::optional<int>(0));
}

}  // namespace
