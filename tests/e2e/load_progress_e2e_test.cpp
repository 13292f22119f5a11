// A large panorama's load as the user sees it: the progress bar under the
// loading picture grows while the tiles are made, and the keys and the close
// button end the program during the load at once and cleanly.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/session.h"
#include "tests/support/rgb_jpeg_file.h"

namespace {

// Many small tiles make the load long enough to watch, also in a Release
// build: 12000 x 2400 pixels in 14-pixel content is some 147 000 cells
// (small tiles share texture pages, which made 6000 x 1200 too quick to
// watch the bar grow).
constexpr int kWidth = 12000;
constexpr int kHeight = 2400;
const std::vector<std::string> kLargeLoadArgs = {"-tile", "16"};

// The large panorama, written once per test process and removed at its end.
class LargePanorama {
public:
    LargePanorama() {
        char directory[] = "/tmp/orbisk-progress-XXXXXX";
        if (!mkdtemp(directory)) return;
        directory_ = directory;
        const std::string file = directory_ + "/large.jpg";
        const bool written = writeRgbJpegFile(file.c_str(), kWidth, kHeight, 85, [](int y, unsigned char* row) {
            for (int x = 0; x < kWidth; ++x) {
                row[x * 3] = static_cast<unsigned char>(x / 48);
                row[x * 3 + 1] = static_cast<unsigned char>(y / 10);
                row[x * 3 + 2] = static_cast<unsigned char>((x ^ y) & 0x7f);
            }
        });
        if (written) path_ = file;
    }
    ~LargePanorama() {
        if (directory_.empty()) return;
        std::remove((directory_ + "/large.jpg").c_str());
        rmdir(directory_.c_str());
    }
    LargePanorama(const LargePanorama&) = delete;
    LargePanorama& operator=(const LargePanorama&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string directory_;
    std::string path_;
};

const std::string& largePanorama() {
    static const LargePanorama panorama;
    return panorama.path();
}

// The bar's share in the window now, if the window shows the bar.
std::optional<double> barShareNow(Session& session, Window window) {
    const std::optional<WindowImage> row = grabWindowArea(session.x(), window, 0, progressBarRow(384), 512, 1);
    if (!row) return std::nullopt;
    return progressBarShare(*row);
}

TEST(LoadProgress, BarIsVisibleAndGrowsDuringTheLoadOfALargePanorama) {
    ASSERT_FALSE(largePanorama().empty()) << "the large panorama could not be written";
    std::vector<std::string> args = kLargeLoadArgs;
    args.push_back(largePanorama());
    Session session(800, 600, 24, args);
    REQUIRE_SESSION(session);
    const Window window = session.waitForWindow();
    ASSERT_NE(window, 0u) << "no Orbisk window; stderr: " << session.process().stderrText();

    // Screenshots of the bar's middle row until it is gone (the panorama is
    // shown) or the time is up.
    std::vector<double> shares;
    bool barSeen = false;
    for (const long long deadline = monotonicMs() + kViewTimeoutMs; monotonicMs() < deadline; usleep(20000)) {
        const std::optional<double> share = barShareNow(session, window);
        if (share) {
            barSeen = true;
            if (shares.empty() || *share != shares.back()) shares.push_back(*share);
        } else if (barSeen) {
            break;
        }
    }
    ASSERT_TRUE(barSeen) << "no progress bar under the loading picture";
    for (size_t i = 1; i < shares.size(); ++i) EXPECT_GT(shares[i], shares[i - 1]) << "the bar shrank";
    int partial = 0;
    for (const double share : shares) partial += share > 0.0 && share < 1.0;
    EXPECT_GE(partial, 3) << "the bar did not grow in steps; shares seen: " << ::testing::PrintToString(shares);
    // And the load ends in the panorama.
    EXPECT_TRUE(session.waitForPanorama()) << "the panorama did not appear after the bar";
    EXPECT_EQ(session.pressUntilExit(window, XK_Escape, kExitTimeoutMs), std::optional<int>(0));
}

enum class Ending { KeyQ, KeyEscape, CloseButton };

class EndDuringLoadTest : public ::testing::TestWithParam<Ending> {};

// Ended part-way through the load, the program goes at once with exit code
// 0; the sanitizer build reports no leak and no error (Session checks).
TEST_P(EndDuringLoadTest, EndsPromptlyAndCleanly) {
    ASSERT_FALSE(largePanorama().empty()) << "the large panorama could not be written";
    std::vector<std::string> args = kLargeLoadArgs;
    args.push_back(largePanorama());
    Session session(800, 600, 24, args);
    REQUIRE_SESSION(session);
    const Window window = session.waitForWindow();
    ASSERT_NE(window, 0u) << "no Orbisk window; stderr: " << session.process().stderrText();
    std::optional<double> share;
    for (const long long deadline = monotonicMs() + kViewTimeoutMs; monotonicMs() < deadline; usleep(10000)) {
        share = barShareNow(session, window);
        if (share && *share > 0.0) break;
    }
    ASSERT_TRUE(share && *share > 0.0 && *share < 1.0) << "the load was not seen under way";

    const long long asked = monotonicMs();
    const std::optional<double> cpuAsked = session.process().cpuMs();
    ASSERT_TRUE(cpuAsked);
    switch (GetParam()) {
        case Ending::KeyQ: session.press(XK_q); break;
        case Ending::KeyEscape: session.press(XK_Escape); break;
        case Ending::CloseButton: ASSERT_TRUE(requestClose(session.x(), window)); break;
    }
    // Bounds far above the aim, so that a slow sanitizer build passes and a
    // load that holds the event loop (or a worker that is not stopped) does
    // not: 2 s of the program's own CPU time from the request to its end,
    // its leak check included, and, on the clock, which a machine busy with
    // other processes stretches, 10 s.
    const std::optional<int> code = session.process().waitForExit(10000);
    const long long took = monotonicMs() - asked;
    ASSERT_TRUE(code) << "still running 10 s after being asked to end";
    const std::optional<double> cpuEnded = session.process().cpuMs();
    ASSERT_TRUE(cpuEnded);
    EXPECT_LT(*cpuEnded - *cpuAsked, 2000.0) << "CPU time spent ending";
    EXPECT_EQ(*code, 0) << "stderr: " << session.process().stderrText();
    std::printf("ended %lld ms after being asked, at %.0f %% of the load\n", took, *share * 100.0);
}

std::string endingName(const ::testing::TestParamInfo<Ending>& info) {
    switch (info.param) {
        case Ending::KeyQ: return "q";
        case Ending::KeyEscape: return "Escape";
        case Ending::CloseButton: return "CloseButton";
    }
    return "unknown";
}

INSTANTIATE_TEST_SUITE_P(Endings, EndDuringLoadTest,
                         ::testing::Values(Ending::KeyQ, Ending::KeyEscape, Ending::CloseButton), endingName);

}  // namespace
