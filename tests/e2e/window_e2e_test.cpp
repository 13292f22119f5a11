// The window-level commands of the real program: fullscreen, the popup
// menu, the system-information box and the clipboard, and the ways out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/panorama_view.h"
#include "tests/e2e/session.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kClipboardTimeoutMs = 10000;

const Camera kResetView{50.0 * 4.0 / 3.0 / 2.0, 0.0, 50.0};

bool isGridRed(const Rgb& c) { return c.r > 180 && c.g < 80 && c.b < 80; }

// The view once the program has drawn a frame of width x height with
// fullscreen mode as `fullscreen` says; nothing when none came in time.
std::optional<WindowImage> viewSized(Session& session, int width, int height, bool fullscreen) {
    return session.waitForView([&](const FrameState& state) {
        return state.width == width && state.height == height && state.fullscreen == fullscreen;
    });
}

TEST(Window, FullscreenKeyCoversTheScreenAndTheSecondPressRestoresTheWindow) {
    const auto picture = PanoramaPicture::load(sourcePath("resources/TEST.JPG"));
    ASSERT_TRUE(picture);
    Session session(800, 600, 24, {});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    const auto start = session.waitForPanorama();
    ASSERT_TRUE(start);

    session.press(XK_F);
    // The same view, larger: the field of view follows the window's aspect.
    auto full = viewSized(session, 800, 600, true);
    ASSERT_TRUE(full) << "no fullscreen frame";
    ASSERT_EQ(full->width, 800);
    EXPECT_TRUE(showsView(*picture, *full, kResetView));

    session.press(XK_F);
    auto back = viewSized(session, 512, 384, false);
    ASSERT_TRUE(back) << "no frame of the window's own size";
    ASSERT_EQ(back->width, 512);
    EXPECT_TRUE(showsView(*picture, *back, kResetView));
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

TEST(Window, PopupMenuEntriesDoWhatTheirKeysDo) {
    // Entries in the menu's order.
    enum Entry {
        About, SystemInfo, ZoomIn, ZoomOut, Reset, Grid, Framerate, Fullscreen, Motionblur,
        Open, NextPanorama, PreviousPanorama, Exit, Count
    };
    const auto picture = PanoramaPicture::load(sourcePath("resources/TEST.JPG"));
    ASSERT_TRUE(picture);
    Session session(800, 600, 24, {});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    auto view = session.waitForPanorama();
    ASSERT_TRUE(view);

    ASSERT_TRUE(chooseMenuEntry(session, Grid, Count));
    view = session.waitForView();
    ASSERT_TRUE(view);
    EXPECT_GT(countPixels(*view, isGridRed), 300) << "no grid";

    ASSERT_TRUE(chooseMenuEntry(session, ZoomIn, Count));
    view = session.waitForView();
    ASSERT_TRUE(view);
    EXPECT_GT(countPixels(*view, isGridRed), 300) << "zooming took the grid away";

    // Reset also switches the grid off.
    ASSERT_TRUE(chooseMenuEntry(session, Reset, Count));
    view = session.waitForView();
    ASSERT_TRUE(view);
    EXPECT_EQ(countPixels(*view, isGridRed), 0);
    // From zoom 1.1 the reset starts at half the field of view at 1.1.
    EXPECT_TRUE(showsView(*picture, *view, Camera{kResetView.heading / 1.1, 0.0, 50.0}));

    ASSERT_TRUE(chooseMenuEntry(session, ZoomOut, Count));
    view = session.waitForView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(showsView(*picture, *view, Camera{kResetView.heading / 1.1, 0.0, 50.0 / 0.9}));

    ASSERT_TRUE(chooseMenuEntry(session, About, Count));
    const auto about = session.waitForView();
    ASSERT_TRUE(about);
    EXPECT_LT(aboutPictureMismatch(*about, [&](int x, int y) {
                  const Rgb c = view->at(x, y);
                  return Rgb{static_cast<unsigned char>(c.r * 0.8 + 0.5), static_cast<unsigned char>(c.g * 0.8 + 0.5),
                             static_cast<unsigned char>(c.b * 0.8 + 0.5)};
              }),
              2.0);
    ASSERT_TRUE(chooseMenuEntry(session, About, Count));
    const auto noAbout = session.waitForView();
    ASSERT_TRUE(noAbout);
    EXPECT_LT(changedShare(*noAbout, *view, 2), 0.001) << "the about picture did not go";

    ASSERT_TRUE(chooseMenuEntry(session, Fullscreen, Count));
    EXPECT_TRUE(viewSized(session, 800, 600, true)) << "no fullscreen frame";
    ASSERT_TRUE(chooseMenuEntry(session, Fullscreen, Count));
    EXPECT_TRUE(viewSized(session, 512, 384, false)) << "no frame of the window's own size";

    // The exit entry sends Escape.
    ASSERT_TRUE(chooseMenuEntry(session, Exit, Count));
    EXPECT_EQ(session.process().waitForExit(kExitTimeoutMs), std::optional<int>(0));
    EXPECT_EQ(session.process().stderrText(), "");
}

// The driver is given an extension with printf directives in its name (see
// the unit test of the command): the box and the clipboard show it as is.
TEST(Window, SystemInfoBoxShowsTheReportVerbatimAndTheClipboardKeepsItAfterExit) {
    const std::string percent = "GL_ORBISK_100%_%s%n";
    Session session(1280, 1024, 24, {},
                    {"MESA_EXTENSION_OVERRIDE=+" + percent, "MESA_EXTENSION_MAX_YEAR=1995"});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    ASSERT_TRUE(session.waitForPanorama());
    EXPECT_FALSE(readClipboard(session.display(), kClipboardTimeoutMs)) << "something on the clipboard already";

    session.press(XK_i);
    const Window box = waitForWindow(session.x(), "Info", kWindowTimeoutMs);
    ASSERT_NE(box, 0u) << "no Info box";
    // The box's text is also written to standard error, after anything the
    // driver wrote there.
    const std::string err = session.process().stderrText();
    const size_t start = err.find("System:\t\t");
    ASSERT_NE(start, std::string::npos) << err;
    const std::string report = err.substr(start);
    EXPECT_THAT(report, HasSubstr("\r\n\r\nVendor:\t\t"));
    EXPECT_THAT(report, HasSubstr(" " + percent + " ")) << "the driver's '%' did not come through as it is";
    EXPECT_THAT(report, HasSubstr("\r\nBitdepth from GL\t"));
    EXPECT_FALSE(readClipboard(session.display(), kClipboardTimeoutMs)) << "copied while the box is open";

    // Closed with Return; then the report is on the clipboard.
    ASSERT_TRUE(closeWindowWithKey(session.x(), "Info", XK_Return, kExitTimeoutMs)) << "the box did not close";
    std::optional<std::string> copied;
    for (const long long deadline = monotonicMs() + kClipboardTimeoutMs; !copied && monotonicMs() < deadline;
         usleep(100000))
        copied = readClipboard(session.display(), kClipboardTimeoutMs);
    EXPECT_EQ(copied, std::optional<std::string>(report));

    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
    EXPECT_EQ(readClipboard(session.display(), kClipboardTimeoutMs), std::optional<std::string>(report))
        << "the clipboard lost the report when the viewer ended";
}

// The report's memory lines as the user reads them: the budgets the
// options gave, the textures the program holds (the built-in panorama and
// the loading picture: some, and within the budget) and the store.
TEST(Window, SystemInfoBoxEndsWithTheMemoryBudgets) {
    Session session(1280, 1024, 24, {"-texmem", "64", "-cache", "300"},
                    {"MESA_EXTENSION_MAX_YEAR=1995"});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    ASSERT_TRUE(session.waitForPanorama());
    session.press(XK_i);
    ASSERT_NE(waitForWindow(session.x(), "Info", kWindowTimeoutMs), 0u) << "no Info box";
    const std::string err = session.process().stderrText();
    const size_t start = err.find("\r\n\r\nTexture budget:\t");
    ASSERT_NE(start, std::string::npos) << err;
    const std::string lines = err.substr(start);
    EXPECT_THAT(lines, StartsWith("\r\n\r\nTexture budget:\t64 MB\t(from -texmem)\r\nTextures held:\t"));
    EXPECT_THAT(lines, HasSubstr(" bytes)\r\nStore budget:\t300 MB\t(from -cache)\r\nTile store:\t\tin memory, 0 MB"));
    unsigned long long held = 0;
    const size_t open = lines.find("\t(", lines.find("Textures held:"));
    ASSERT_NE(open, std::string::npos);
    ASSERT_EQ(std::sscanf(lines.c_str() + open, "\t(%llu bytes)", &held), 1) << lines;
    EXPECT_GT(held, 0u);
    EXPECT_LE(held, 64ull << 20);
    ASSERT_TRUE(closeWindowWithKey(session.x(), "Info", XK_Return, kExitTimeoutMs)) << "the box did not close";
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

// Closes the box titled `title` with Return, pressed until it has gone.
::testing::AssertionResult closeBox(Session& session, const char* title) {
    if (waitForWindow(session.x(), title, kWindowTimeoutMs) == 0)
        return ::testing::AssertionFailure() << "no " << title << " box";
    if (!closeWindowWithKey(session.x(), title, XK_Return, kExitTimeoutMs))
        return ::testing::AssertionFailure() << "the " << title << " box stayed";
    return ::testing::AssertionSuccess();
}

// Without xclip the copy cannot be made: the report is shown, then a box
// says the copy failed, and after it the viewer goes on as before.
TEST(Window, FailedCopyIsReportedAndTheViewerGoesOn) {
    Session session(1280, 1024, 24, {}, {"PATH=/nonexistent"});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    ASSERT_TRUE(session.waitForPanorama());
    const auto before = session.frameState();
    ASSERT_TRUE(before);

    session.press(XK_i);
    ASSERT_TRUE(closeBox(session, "Info"));
    ASSERT_TRUE(closeBox(session, "Error"));
    EXPECT_THAT(session.process().stderrText(), HasSubstr("Error: Could not copy data to clipboard."));
    EXPECT_EQ(session.process().waitForExit(1000), std::nullopt) << "the viewer ended after the box";

    // It still answers: a step to the right changes the view, and q ends it
    // normally.
    session.press(XK_Right, 5);
    EXPECT_TRUE(session.waitForFrame([&](const FrameState& state) { return state.heading != before->heading; }))
        << "the viewer does not answer after the box";
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

class QuitKeyTest : public ::testing::TestWithParam<KeySym> {};

TEST_P(QuitKeyTest, EndsWithExitCodeZero) {
    Session session(800, 600, 24, {});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    ASSERT_TRUE(session.waitForPanorama());
    EXPECT_EQ(session.pressUntilExit(session.window(), GetParam(), kExitTimeoutMs), std::optional<int>(0));
    EXPECT_EQ(session.process().stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitKeyTest, ::testing::Values(XK_q, XK_Q, XK_Escape),
                         [](const ::testing::TestParamInfo<KeySym>& p) {
                             return std::string(p.param == XK_q ? "q" : p.param == XK_Q ? "Q" : "Escape");
                         });

}  // namespace
