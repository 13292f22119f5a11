// A panorama that covers half the circle, in the real program: said with
// -hfov or by the picture's photo-sphere metadata, it shows over its arc at
// the same height per pixel, turns no further than its ends, zooms out no
// further than its height, and the wheel zooms about the pointer. Each view
// is compared with the picture file through the camera model.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/panorama_view.h"
#include "tests/e2e/session.h"
#include "tests/support/rgb_jpeg_file.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;
constexpr int kWindowWidth = 512;
constexpr int kWindowHeight = 384;
// Three times as wide as high over half the circle: the wall stands 55.3
// degrees high, so the 50-degree start view fits it.
constexpr int kPictureWidth = 360;
constexpr int kPictureHeight = 120;
constexpr double kCoverage = 180.0;

double degrees(double radians) { return radians * 180.0 / kPiD; }
double radians(double degrees) { return degrees * kPiD / 180.0; }

// The true angle of the window's left or right edge from its centre, level,
// for the vertical field `fov`: the heading that puts the picture's left
// edge at the window's left edge.
double edgeAngle(double fov) {
    return degrees(std::atan(static_cast<double>(kWindowWidth) / kWindowHeight * std::tan(radians(fov) / 2.0)));
}

// The vertical angle of the wall of a width x height picture over
// `coverage` degrees: 1 high at radius width / height over the coverage.
double wallAngleOf(int width, int height, double coverage) {
    const double radius = static_cast<double>(width) / height / radians(coverage);
    return 2.0 * degrees(std::atan(0.5 / radius));
}

double wallAngle() { return wallAngleOf(kPictureWidth, kPictureHeight, kCoverage); }

// A width x height picture of ramps across and up with a fine pattern, every
// place different.
bool writeSizedPicture(const std::string& path, int width, int height) {
    return writeRgbJpegFile(path.c_str(), width, height, 95, [&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            unsigned char* rgb = &row[static_cast<size_t>(x) * 3];
            rgb[0] = static_cast<unsigned char>(x * 255 / (width - 1));
            rgb[1] = static_cast<unsigned char>(y * 255 / (height - 1));
            rgb[2] = static_cast<unsigned char>(128 + 90 * std::sin(x / 4.0) * std::cos(y / 3.0));
        }
    });
}

bool writePicture(const std::string& path) { return writeSizedPicture(path, kPictureWidth, kPictureHeight); }

// The same picture with an XMP packet saying it is half of a panorama twice
// as wide, in an APP1 segment right after the start of image, as cameras
// write it.
bool writePictureWithMetadata(const std::string& path) {
    if (!writePicture(path)) return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (jpeg.size() < 2) return false;
    const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\">"
        "<GPano:ProjectionType>cylindrical</GPano:ProjectionType>"
        "<GPano:FullPanoWidthPixels>720</GPano:FullPanoWidthPixels>"
        "<GPano:CroppedAreaImageWidthPixels>360</GPano:CroppedAreaImageWidthPixels>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    std::string segment = "http://ns.adobe.com/xap/1.0/";
    segment.push_back('\0');
    segment += packet;
    const size_t length = segment.size() + 2;
    std::vector<char> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)});
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

class PartialPanoramaTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (session_ && session_->ready() && session_->window()) {
            EXPECT_EQ(session_->pressUntilExit(session_->window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
        }
        if (!path_.empty()) std::remove(path_.c_str());
    }

    // Writes the picture with `write`, starts the program on it with
    // `options` first, and waits for the start view; the picture is compared
    // as covering `coverage` degrees.
    void start(const std::function<bool(const std::string&)>& write, const std::vector<std::string>& options,
               double coverage = kCoverage, const std::vector<std::string>& environment = {}) {
        char name[] = "/tmp/orbisk-partial-XXXXXX.jpg";
        const int fd = mkstemps(name, 4);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
        ASSERT_TRUE(write(path_));
        picture_ = PanoramaPicture::load(path_, coverage);
        ASSERT_TRUE(picture_);
        std::vector<std::string> args = options;
        args.push_back(path_);
        session_ = std::make_unique<Session>(800, 600, 24, args, environment);
        REQUIRE_SESSION(*session_);
        ASSERT_NE(session_->waitForWindow(), 0u) << session_->process().stderrText();
        view_ = session_->waitForPanorama();
        ASSERT_TRUE(view_) << "the panorama did not appear; " << session_->process().stderrText();
        ASSERT_EQ(view_->width, kWindowWidth);
        ASSERT_EQ(view_->height, kWindowHeight);
    }

    // After an input: the view drawn once the program has handled it,
    // checked against `expected`.
    ::testing::AssertionResult nowShows(const Camera& expected) {
        auto next = session_->waitForView();
        if (!next) return ::testing::AssertionFailure() << "no view at rest after the input";
        view_ = std::move(next);
        return showsView(*picture_, *view_, expected);
    }

    // The camera of field `fov` under whose pixel (x, y) lies the wall point
    // `target`, found by Newton's method on the model alone.
    Camera cameraShowing(const PanoramaPicture::WallPoint& target, double x, double y, double fov, Camera guess) {
        guess.verticalFov = fov;
        for (int i = 0; i < 20; ++i) {
            const auto here = picture_->wallPointAt(guess, x, y, kWindowWidth, kWindowHeight);
            const double step = 1e-4;
            Camera dh = guess, dp = guess;
            dh.heading += step;
            dp.pitch += step;
            const auto alongH = picture_->wallPointAt(dh, x, y, kWindowWidth, kWindowHeight);
            const auto alongP = picture_->wallPointAt(dp, x, y, kWindowWidth, kWindowHeight);
            const double a = (alongH->u - here->u) / step, b = (alongP->u - here->u) / step;
            const double c = (alongH->v - here->v) / step, d = (alongP->v - here->v) / step;
            const double eu = target.u - here->u, ev = target.v - here->v;
            const double det = a * d - b * c;
            guess.heading += (d * eu - b * ev) / det;
            guess.pitch += (a * ev - c * eu) / det;
        }
        return guess;
    }

    std::string path_;
    std::optional<PanoramaPicture> picture_;
    std::unique_ptr<Session> session_;
    std::optional<WindowImage> view_;
};

TEST_F(PartialPanoramaTest, HfovShowsTheArcWithItsLeftEdgeAtTheWindowsLeft) {
    start(writePicture, {"-hfov", "180"});
    EXPECT_TRUE(showsView(*picture_, *view_, Camera{edgeAngle(50.0), 0.0, 50.0}));
}

TEST_F(PartialPanoramaTest, TurningPastEitherEndStopsWithThatEndAtTheWindowsEdge) {
    start(writePicture, {"-hfov", "180"});
    // The left arrow turns right by a degree at zoom 1: 200 of them go far
    // past the right end.
    session_->press(XK_Left, 200);
    EXPECT_TRUE(nowShows(Camera{kCoverage - edgeAngle(50.0), 0.0, 50.0}));
    session_->press(XK_Right, 300);
    EXPECT_TRUE(nowShows(Camera{edgeAngle(50.0), 0.0, 50.0}));
}

TEST_F(PartialPanoramaTest, ZoomingOutStopsWhereTheWholeHeightFits) {
    start(writePicture, {"-hfov", "180"});
    // Toward the middle, so the floor's wider view has room on both sides.
    session_->press(XK_Left, 60);
    ASSERT_TRUE(nowShows(Camera{edgeAngle(50.0) + 60.0, 0.0, 50.0}));
    session_->press(XK_minus, 20);
    EXPECT_TRUE(nowShows(Camera{edgeAngle(50.0) + 60.0, 0.0, wallAngle()}));
}

TEST_F(PartialPanoramaTest, WheelZoomsAboutThePointerAndNotPastTheFloor) {
    start(writePicture, {"-hfov", "180"});
    const Camera before{edgeAngle(50.0), 0.0, 50.0};
    const int x = 400, y = 110;
    const auto under = picture_->wallPointAt(before, x, y, kWindowWidth, kWindowHeight);
    ASSERT_TRUE(under);
    ASSERT_TRUE(movePointer(session_->x(), session_->window(), x, y));
    // Button 4: the wheel turned away from the user, one notch.
    session_->pressButton(4, true);
    session_->pressButton(4, false);
    const Camera expected = cameraShowing(*under, x, y, 50.0 / 1.1, before);
    EXPECT_TRUE(nowShows(expected));

    // Zoomed out to the floor with the keys, the wheel toward the user
    // changes nothing.
    session_->press(XK_minus, 20);
    auto floor = session_->waitForView();
    ASSERT_TRUE(floor);
    view_ = floor;
    ASSERT_NEAR(picture_->wallAngle(), wallAngle(), 1e-9);
    session_->pressButton(5, true);
    session_->pressButton(5, false);
    const auto after = session_->waitForView();
    ASSERT_TRUE(after);
    EXPECT_LT(changedShare(*view_, *after, 2), 0.001);
}

TEST_F(PartialPanoramaTest, MetadataOfHalfACircleShowsAsHfov180Does) {
    start(writePictureWithMetadata, {});
    EXPECT_TRUE(showsView(*picture_, *view_, Camera{edgeAngle(50.0), 0.0, 50.0}));
    session_->press(XK_Left, 200);
    EXPECT_TRUE(nowShows(Camera{kCoverage - edgeAngle(50.0), 0.0, 50.0}));
}

TEST_F(PartialPanoramaTest, ViewTraceSaysTheCoverage) {
    start(writePicture, {"-hfov", "180"}, kCoverage, {"ORBISK_TRACE=v"});
    const std::string trace = session_->process().stderrText();
    EXPECT_NE(trace.find("Panorama coverage: 180.000000 degrees (as requested)\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("ZylinderViewer::setProjection() heading="), std::string::npos) << trace;
}

TEST_F(PartialPanoramaTest, SystemReportSaysTheCoverage) {
    start(writePicture, {"-hfov", "180"});
    session_->press(XK_i);
    const Window box = waitForWindow(session_->x(), "Info", kWindowTimeoutMs);
    ASSERT_NE(box, 0u) << "no Info box";
    EXPECT_NE(session_->process().stderrText().find("\r\n\r\nPanorama:\t\t180.0 degrees of the circle"), std::string::npos)
        << session_->process().stderrText();
    EXPECT_TRUE(closeWindowWithKey(session_->x(), "Info", XK_Return, kExitTimeoutMs)) << "the box did not close";
}

// Pictures whose wall the old fixed clipping planes cut away: a portrait
// photo round the full circle stands inside 0.1 of the eye, a 4:1 strip over
// 20 degrees 11.5 away. Each shows its start view.
struct ShapeCase {
    const char* label;
    int width, height;
    double coverage;
    Camera start;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.label; }

class AnyShapeTest : public PartialPanoramaTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(AnyShapeTest, PictureOfAnyProportionsShows) {
    const ShapeCase& c = GetParam();
    std::vector<std::string> options;
    if (c.coverage < 360.0) options = {"-hfov", std::to_string(c.coverage)};
    start([&](const std::string& path) { return writeSizedPicture(path, c.width, c.height); }, options, c.coverage);
    EXPECT_FALSE(isLoadingScreen(*view_));
    EXPECT_TRUE(showsView(*picture_, *view_, c.start));
}

// The full circle starts as ever at half the scaled field (33.33 degrees);
// the strip's wall is 5.0 degrees high, which is its zoom floor, and its
// left edge starts at the window's left edge.
INSTANTIATE_TEST_SUITE_P(
    Shapes, AnyShapeTest,
    ::testing::Values(ShapeCase{"portrait_1080x1920", 1080, 1920, 360.0, Camera{50.0 * 4.0 / 3.0 / 2.0, 0.0, 50.0}},
                      ShapeCase{"strip_4_to_1_over_20", 480, 120, 20.0,
                                Camera{edgeAngle(wallAngleOf(480, 120, 20.0)), 0.0, wallAngleOf(480, 120, 20.0)}}),
    [](const ::testing::TestParamInfo<ShapeCase>& p) { return std::string(p.param.label); });

}  // namespace
