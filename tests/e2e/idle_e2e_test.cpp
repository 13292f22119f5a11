// The real program at rest: with nothing happening it draws no frame, as
// the frame counter it publishes shows; input, a motion-blur trail and the
// frame-rate display make it draw, the latter only while the window is
// shown.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/e2e/session.h"

namespace {

// Long enough for dozens of frames at any rate the viewer draws at.
constexpr int kQuietMs = 1500;

// The processor time (user and system) process `pid` has used, in clock
// ticks; nothing when it cannot be read.
std::optional<long long> cpuTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which may hold spaces: state is
    // the third field of the line, utime the 14th and stime the 15th.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    long long utime = 0, stime = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) utime = std::stoll(field);
        if (index == 15) stime = std::stoll(field);
    }
    if (!fields) return std::nullopt;
    return utime + stime;
}

class IdleTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<Session>(800, 600, 24, std::vector<std::string>{});
        REQUIRE_SESSION(*session_);
        ASSERT_NE(session_->waitForWindow(), 0u) << session_->process().stderrText();
        ASSERT_TRUE(session_->waitForPanorama()) << "the panorama did not appear";
    }
    void TearDown() override {
        if (session_ && session_->ready() && session_->window()) {
            EXPECT_EQ(session_->pressUntilExit(session_->window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
        }
    }

    // The frames the program published over `ms` milliseconds.
    unsigned framesDuring(int ms) {
        const std::optional<FrameState> before = session_->frameState();
        usleep(static_cast<useconds_t>(ms) * 1000);
        const std::optional<FrameState> after = session_->frameState();
        if (!before || !after) {
            ADD_FAILURE() << "no frame state";
            return 0;
        }
        return after->frame - before->frame;
    }

    bool xdotool(const std::vector<std::string>& args) { return runXdotool(session_->display(), args); }

    std::unique_ptr<Session> session_;
};

TEST_F(IdleTest, NothingIsDrawnWhileNothingHappensAndAnInputDrawsItsFrame) {
    EXPECT_EQ(framesDuring(kQuietMs), 0u) << "frames drawn with nothing happening";
    const unsigned before = session_->frameState()->frame;
    session_->press(XK_Left);
    const auto turned = session_->waitForFrame([](const FrameState& state) { return state.atRest(); });
    ASSERT_TRUE(turned) << "no frame after the key";
    EXPECT_GT(turned->frame, before);
    EXPECT_EQ(framesDuring(kQuietMs), 0u) << "frames drawn after the key's";
}

TEST_F(IdleTest, MotionBlurTrailIsDrawnToItsEndAndThenNothing) {
    session_->press(XK_b);
    ASSERT_TRUE(session_->waitForFrame([](const FrameState& state) { return state.blur; }));
    session_->press(XK_Left);
    // The trail fades out over frames of their own, each asking for the
    // next, until the picture is opaque again.
    const auto trail = session_->waitForFrame([](const FrameState& state) { return state.fading; });
    ASSERT_TRUE(trail) << "no frame of the trail";
    const auto end = session_->waitForFrame([](const FrameState& state) { return state.atRest(); });
    ASSERT_TRUE(end) << "the trail did not end";
    EXPECT_GT(end->frame, trail->frame + 2) << "the trail was not drawn frame by frame";
    EXPECT_EQ(framesDuring(kQuietMs), 0u) << "frames drawn after the trail";
}

TEST_F(IdleTest, FrameRateDisplayDrawsWithoutPauseOnlyWhileTheWindowIsShown) {
    session_->press(XK_f);
    ASSERT_TRUE(session_->waitForView([](const FrameState& state) { return state.framerate; }));
    EXPECT_GT(framesDuring(kQuietMs), 10u) << "the rate display does not keep the viewer drawing";

    ASSERT_TRUE(xdotool({"windowunmap", "--sync", std::to_string(session_->window())}));
    // Once the program says it has taken the unmap in, no frame of before
    // can still come.
    ASSERT_TRUE(session_->waitForFrame([](const FrameState& state) { return state.hidden; }))
        << "the program did not take the unmap in";
    const std::optional<long long> ticksBefore = cpuTicks(session_->process().pid());
    EXPECT_EQ(framesDuring(kQuietMs), 0u) << "frames drawn for an unmapped window";
    // Nor does it spin without drawing: far below a tenth of the time on the
    // processor (a loop that never sleeps takes most of it, even on a
    // machine under load).
    const std::optional<long long> ticksAfter = cpuTicks(session_->process().pid());
    ASSERT_TRUE(ticksBefore && ticksAfter);
    EXPECT_LT(static_cast<double>(*ticksAfter - *ticksBefore) / sysconf(_SC_CLK_TCK), kQuietMs / 1000.0 / 10)
        << "the program kept a processor busy while its window was unmapped";

    ASSERT_TRUE(xdotool({"windowmap", "--sync", std::to_string(session_->window())}));
    const unsigned hidden = session_->frameState()->frame;
    ASSERT_TRUE(session_->waitForFrame([&](const FrameState& state) { return state.frame > hidden + 10; }))
        << "the drawing did not come back with the window";
}

}  // namespace
