// The bytes of textures a frame may upload: half the frame's own drawing
// time at the upload speed the driver has shown.
#include "stream/upload_pace.h"

#include <gtest/gtest.h>

namespace {

struct PaceCase {
    const char* what;
    double periodMs, uploadMs;
    double uploadMegabytes;
    double expectedMegabytes;  // after the same frame many times
};

class UploadPaceCases : public ::testing::TestWithParam<PaceCase> {};

TEST_P(UploadPaceCases, SettlesOnHalfTheDrawingTimeAtTheUploadSpeed) {
    const PaceCase c = GetParam();
    UploadPace pace;
    EXPECT_EQ(pace.allowance(), UploadPace::kStartBytes) << "nothing seen yet";
    const auto bytes = static_cast<std::uint64_t>(c.uploadMegabytes * 1048576.0);
    for (int i = 0; i < 60; ++i) pace.frame(c.periodMs, c.uploadMs, bytes);
    EXPECT_NEAR(static_cast<double>(pace.allowance()) / 1048576.0, c.expectedMegabytes, c.expectedMegabytes * 0.01)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, UploadPaceCases,
    ::testing::Values(
        // 2 MB in 20 ms of a 100 ms frame: 80 ms of drawing, 40 ms of
        // uploads at 0.1 MB a millisecond.
        PaceCase{"a software renderer", 100.0, 20.0, 2.0, 4.0},
        // 4 MB in 2 ms of a 10 ms frame: 8 ms of drawing, 4 ms at 2 MB/ms.
        PaceCase{"a graphics card", 10.0, 2.0, 4.0, 8.0},
        // 0.25 MB in 50 ms of a 51 ms frame: 1 ms of drawing allows 2.5 kB,
        // less than the floor.
        PaceCase{"drawing next to nothing", 51.0, 50.0, 0.25, 0.0625}));

TEST(UploadPace, APauseOrAFrameWithoutUploadsLeavesTheSpeedAsItWas) {
    UploadPace pace;
    for (int i = 0; i < 60; ++i) pace.frame(100.0, 20.0, 2u << 20);
    const std::uint64_t settled = pace.allowance();
    // A frame after the window was hidden for seconds tells nothing.
    pace.frame(5000.0, 0.0, 0);
    EXPECT_EQ(pace.allowance(), settled);
    // Uploads too quick to time leave the speed as it was; the frame's
    // drawing time still counts: 80 ms + (100 - 80) / 4.
    pace.frame(100.0, 0.0, 1u << 20);
    EXPECT_NEAR(static_cast<double>(pace.allowance()), static_cast<double>(settled) * 85.0 / 80.0, 2.0);
}

TEST(UploadPace, OneSlowFrameMovesThePaceByAQuarter) {
    UploadPace pace;
    for (int i = 0; i < 60; ++i) pace.frame(100.0, 20.0, 2u << 20);
    // Drawing 80 ms then one frame of 400 ms: 80 + (400 - 80) / 4 = 160 ms.
    pace.frame(420.0, 20.0, 2u << 20);
    EXPECT_NEAR(static_cast<double>(pace.allowance()) / 1048576.0, 8.0, 0.08);
}

}  // namespace
