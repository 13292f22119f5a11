// The viewer on an 8-bit palette screen, the one its colour-depth check is
// for: the error box shows (drawn without the toolkit, which cannot draw
// there) before any other window, and the program ends with exit code 1
// once the box is dismissed.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/e2e/session.h"

namespace {

constexpr char kDepthMessage[] = "Please change to 16 bit color depth or more!\n";

TEST(EndToEnd, EightBitScreenShowsTheDepthBoxAndExitsOneAfterReturn) {
    Session session(1024, 768, 8, {});
    REQUIRE_SESSION(session);
    const Window box = waitForWindow(session.x(), "Error", kWindowTimeoutMs);
    ASSERT_NE(box, 0u) << "no Error box; stderr: " << session.process().stderrText();
    EXPECT_EQ(session.process().stderrText(), kDepthMessage);
    EXPECT_EQ(findWindowByTitle(session.x(), "Orbisk", TitleMatch::Prefix), 0u) << "the viewer's window opened";

    // The screenshot: a white box with dark writing in it, the message's
    // line at the top and the OK button below.
    std::optional<WindowImage> shot;
    int dark = 0;
    for (const long long deadline = monotonicMs() + 5000; monotonicMs() < deadline && dark == 0; usleep(50000)) {
        shot = grabWindow(session.x(), box);
        dark = shot ? countPixels(*shot, [](const Rgb& p) { return p.r < 64 && p.g < 64 && p.b < 64; }) : 0;
    }
    ASSERT_TRUE(shot) << "the box could not be read back";
    const int light = countPixels(*shot, [](const Rgb& p) { return p.r > 192 && p.g > 192 && p.b > 192; });
    EXPECT_GT(light, shot->width * shot->height / 2) << "the box is not a light one";
    EXPECT_GT(dark, 300) << "neither text nor button was drawn";
    int darkRowsTop = 0, darkRowsBottom = 0;
    for (int y = 0; y < shot->height; ++y) {
        bool rowHasDark = false;
        for (int x = 0; x < shot->width && !rowHasDark; ++x) {
            const Rgb& p = shot->at(x, y);
            rowHasDark = p.r < 64 && p.g < 64 && p.b < 64;
        }
        if (rowHasDark) ++(y < shot->height / 2 ? darkRowsTop : darkRowsBottom);
    }
    EXPECT_GT(darkRowsTop, 5) << "no line of text";
    EXPECT_GT(darkRowsBottom, 15) << "no button";

    EXPECT_TRUE(session.process().running()) << "ended before its box was dismissed";
    EXPECT_EQ(session.pressUntilExit(box, XK_Return, kExitTimeoutMs), std::optional<int>(1));
    EXPECT_EQ(findWindowByTitle(session.x(), "Error"), 0u) << "the box stayed after the program ended";
}

}  // namespace
