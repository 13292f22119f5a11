// Startup of the real program on a private Xvfb per test: the boxes it shows
// for bad command lines and screens, its window, and how the process ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "tests/e2e/picture_files.h"
#include "tests/e2e/session.h"

namespace {

using ::testing::HasSubstr;

std::string repeatTagBox() {
    return "ERROR: orbisk -tile 128 -tile 64 \n"
           "       " +
           std::string(17, ' ') + "^^^^^ repeat tag\n";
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
                HasSubstr("ERROR: orbisk -border 5 \n" + std::string(7 + 15, ' ') +
                          "^ invalid -border type argument (0=no Border, 1=SW-Border, 2=HW-Border)\n"));
    EXPECT_EQ(session.pressUntilExit(box, XK_Return, kExitTimeoutMs), std::optional<int>(1));
}

// The options GLUT takes for itself pass the program's own check of the
// command line, before and after its options.
TEST(EndToEnd, GlutsOwnOptionsAreTakenBesideTheProgramsOptions) {
    Session session(800, 600, 24, {"-geometry", "300x200+0+0", "-tile", "64", "-sync"});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    EXPECT_EQ(findWindowByTitle(session.x(), "Error"), 0u) << session.process().stderrText();
    EXPECT_TRUE(session.process().running()) << session.process().stderrText();
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

TEST(EndToEnd, UnreachableDisplayIsReportedByGlutWithExitCodeOne) {
    ASSERT_FALSE(orbiskBinary().empty()) << "ORBISK_BINARY is not set";
    // The colour-depth check cannot ask such a display and leaves it to glutInit.
    ChildProcess orbisk(orbiskBinary(), {}, ":" + std::to_string(30000 + getpid() % 1000));
    ASSERT_TRUE(orbisk.started());
    EXPECT_EQ(orbisk.waitForExit(kExitTimeoutMs), std::optional<int>(1));
    EXPECT_THAT(orbisk.stderrText(), HasSubstr("failed to open display"));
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

TEST(EndToEnd, FullscreenOptionCoversTheScreen) {
    Session session(800, 600, 24, {"-full", "yes"});
    REQUIRE_SESSION(session);
    const Window window = session.waitForWindow();
    ASSERT_NE(window, 0u) << "no Orbisk window; stderr: " << session.process().stderrText();
    const auto full = session.waitForView(
        [](const FrameState& state) { return state.fullscreen && state.width == 800 && state.height == 600; });
    ASSERT_TRUE(full) << "no panorama drawn over the whole screen";
    EXPECT_EQ(full->width, 800);
    EXPECT_EQ(full->height, 600);
    // No size was saved: 'F' leaves for the initial 512 x 384.
    session.press(XK_F);
    const auto window512 = session.waitForView(
        [](const FrameState& state) { return !state.fullscreen && state.width == 512 && state.height == 384; });
    ASSERT_TRUE(window512) << "no panorama drawn in a window of the initial size";
    EXPECT_EQ(window512->width, 512);
    EXPECT_EQ(window512->height, 384);
    EXPECT_EQ(session.pressUntilExit(window, XK_Escape, kWindowTimeoutMs), std::optional<int>(0));
}

// ORBISK_TRACE switches trace categories on; their messages go to standard
// error while the program runs as usual. "ft" is the file and tile trace:
// the decoding of the built-in panorama, the cutting of its tiles and their
// textures, and nothing of the other categories.
TEST(EndToEnd, TraceVariableWritesTheChosenCategoriesToStandardError) {
    Session session(800, 600, 24, {}, {"ORBISK_TRACE=ft"});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << "no Orbisk window; stderr: " << session.process().stderrText();
    ASSERT_TRUE(session.waitForPanorama()) << "the panorama did not appear; stderr: " << session.process().stderrText();
    const std::string trace = session.process().stderrText();
    // The tiles are cut and uploaded while the picture is decoded, so the
    // decoder's progress dots share the lines with the tiles' messages.
    EXPECT_THAT(trace, ::testing::ContainsRegex("Loading File [^ ]*Test\\.jpg \\( *[0-9]+ x +[0-9]+\\): \\."));
    EXPECT_THAT(trace, HasSubstr("Tile(0,0): reading from x=   0, y=   0"));
    EXPECT_THAT(trace, ::testing::ContainsRegex("Tile::download\\(id=[0-9]+\\) finished\n"));
    EXPECT_THAT(trace, HasSubstr("::create("));
    EXPECT_THAT(trace, ::testing::Not(HasSubstr("ZylinderViewer::setProjection()"))) << "the view trace is on too";
    EXPECT_EQ(findWindowByTitle(session.x(), "Debug Output"), 0u) << "the trace opened a box";
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_Escape, kExitTimeoutMs), std::optional<int>(0));
}

// The 't' trace gives the memory figures once the panorama has loaded: the
// budgets and where they came from, the texture bytes held.
TEST(EndToEnd, TextureTraceGivesTheMemoryFiguresAfterTheLoad) {
    Session session(800, 600, 24, {"-texmem", "32"}, {"ORBISK_TRACE=t"});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << "no Orbisk window; stderr: " << session.process().stderrText();
    ASSERT_TRUE(session.waitForPanorama()) << "the panorama did not appear; stderr: " << session.process().stderrText();
    const std::string trace = session.process().stderrText();
    EXPECT_THAT(trace, ::testing::ContainsRegex("Video memory: [0-9.]+ MB \\(GLX_MESA_query_renderer\\)"));
    const size_t at = trace.find("Panorama memory: texture budget 32 MB (from -texmem), textures held ");
    ASSERT_NE(at, std::string::npos) << trace;
    unsigned long long held = 0;
    const size_t open = trace.find(" (", at + 60);
    ASSERT_EQ(std::sscanf(trace.c_str() + open, " (%llu bytes)", &held), 1) << trace.substr(at);
    EXPECT_GT(held, 0u);
    EXPECT_LE(held, 32ull << 20);
    EXPECT_THAT(trace.substr(at), ::testing::ContainsRegex(
                                      "\nPanorama memory: store budget [0-9.]+ MB \\(available at start [0-9.]+ "
                                      "MB\\), tile store in memory, 0 MB\n"));
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_Escape, kExitTimeoutMs), std::optional<int>(0));
}

// A trace string too long for the string's own small buffer lives on the
// heap: the trace must stay readable by everything that still traces while
// the program ends (the load's worker, the about picture, the panorama's
// textures), whichever way it ends. A sanitizer build reports any read of it
// after it was freed (Session checks).
TEST(EndToEnd, LongTraceVariableStaysValidWhileTheProgramEnds) {
    TemporaryDirectory folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string first = folder.file("a.jpg"), second = folder.file("b.jpg");
    ASSERT_TRUE(writeJpeg(first, 1440, 240, 0));
    ASSERT_TRUE(writeJpeg(second, 1440, 240, 1));
    std::string categories;
    while (categories.size() < 100) categories += "ftmv";
    categories.resize(100);
    Session session(800, 600, 24, {first}, {"ORBISK_TRACE=" + categories});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    ASSERT_TRUE(session.waitForView([&](const FrameState& state) { return state.file == first; }));
    session.press(XK_question);
    ASSERT_TRUE(session.waitForView([](const FrameState& state) { return state.about; }));
    session.press(XK_Page_Down);
    ASSERT_TRUE(session.waitForView([&](const FrameState& state) { return state.file == second; }));
    // Switched again, and ended while that load may still go on.
    session.press(XK_Page_Down);
    session.press(XK_q);
    EXPECT_EQ(session.process().waitForExit(kExitTimeoutMs), std::optional<int>(0));
}

TEST(EndToEnd, WithoutTheTraceVariableNothingIsTraced) {
    Session session(800, 600, 24, {});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << "no Orbisk window; stderr: " << session.process().stderrText();
    ASSERT_TRUE(session.waitForPanorama()) << "the panorama did not appear; stderr: " << session.process().stderrText();
    const std::string text = session.process().stderrText();
    EXPECT_THAT(text, ::testing::Not(HasSubstr("Loading File"))) << text;
    EXPECT_THAT(text, ::testing::Not(HasSubstr("Tile"))) << text;
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_Escape, kExitTimeoutMs), std::optional<int>(0));
}

}  // namespace
