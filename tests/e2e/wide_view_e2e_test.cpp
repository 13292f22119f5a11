// Wide views in the real program: -eye starts in one, v switches between the
// perspective and the last wide view, [ and ] move the eye by tenths, space
// keeps the view mode, and the window's title names a wide view.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <string>

#include "tests/e2e/session.h"
#include "tests/support/x_windows.h"

namespace {

// Whether the window's title comes to begin with `start`, as bounded as any
// wait for the program (the title is set as the view changes, before the
// frame the test waited for is published; the rate report adds its rate
// later).
bool titleBegins(Session& session, const std::string& start) {
    for (const long long deadline = monotonicMs() + kViewTimeoutMs; monotonicMs() < deadline; usleep(20 * 1000)) {
        const std::string title = windowTitle(session.x(), session.window());
        if (title.rfind(start, 0) == 0 && (start != "Orbisk" || title.find(" - ") == std::string::npos)) return true;
    }
    return false;
}

bool eyeIs(const FrameState& state, double eye) { return std::fabs(state.eye - eye) < 1e-6; }

TEST(WideViewE2e, OptionKeysAndTitleFollowTheEye) {
    Session session(800, 600, 24, {"-eye", "1"});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    const auto wide = session.waitForView([](const FrameState& s) { return eyeIs(s, 1.0); });
    ASSERT_TRUE(wide) << "-eye 1 did not start in the wide view";

    session.press(XK_v);
    const auto perspective = session.waitForView([](const FrameState& s) { return eyeIs(s, 0.0); });
    ASSERT_TRUE(perspective);
    EXPECT_TRUE(titleBegins(session, "Orbisk")) << "the perspective view is not named";
    int differing = 0;
    for (size_t i = 0; i < wide->pixels.size() && i < perspective->pixels.size(); ++i) {
        const Rgb &a = wide->pixels[i], &b = perspective->pixels[i];
        differing += a.r != b.r || a.g != b.g || a.b != b.b;
    }
    EXPECT_GT(differing, static_cast<int>(wide->pixels.size() / 4)) << "the wide view looks as the perspective does";

    session.press(XK_v);
    ASSERT_TRUE(session.waitForView([](const FrameState& s) { return eyeIs(s, 1.0); }));
    EXPECT_TRUE(titleBegins(session, "Orbisk - Pannini 1.0"));
    session.press(XK_bracketleft, 3);
    ASSERT_TRUE(session.waitForView([](const FrameState& s) { return eyeIs(s, 0.7); }));
    session.press(XK_bracketright);
    ASSERT_TRUE(session.waitForView([](const FrameState& s) { return eyeIs(s, 0.8); }));
    EXPECT_TRUE(titleBegins(session, "Orbisk - Pannini 0.8"));
    // Back to the start view, in the same view mode.
    session.press(XK_space);
    ASSERT_TRUE(session.waitForView([](const FrameState& s) { return eyeIs(s, 0.8) && s.zoom == 1.0; }));
    session.press(XK_v);
    ASSERT_TRUE(session.waitForView([](const FrameState& s) { return eyeIs(s, 0.0); }));
    session.press(XK_v);
    ASSERT_TRUE(session.waitForView([](const FrameState& s) { return eyeIs(s, 0.8); }));
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

}  // namespace
