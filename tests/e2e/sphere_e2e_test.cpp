// Photo spheres in the real program: JPEG, PNG and TIFF files whose
// photo-sphere XMP was written by exiv2 (full spheres and crops), and a JPEG
// twice as wide as high without metadata, are shown as spheres: the view
// starts at the picture's middle, reaches the zenith, and the trace says
// what was chosen; -projection cylinder keeps such a picture a cylinder.
// The picture's colours say where they were taken from (red across, green
// down), so the window's middle tells which direction the program shows.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/session.h"
#include "tests/support/rgb_jpeg_file.h"

namespace {

struct SphereFile {
    const char* label;
    int width, height;            // the picture
    const char* convert;          // the command that makes the file from f.jpg ("" keeps it)
    const char* file;             // what it makes
    const char* exiv2;            // exiv2's modify commands ("" for no metadata)
    std::vector<std::string> options;
    const char* traced;           // the 'v' trace line of the shape chosen
    double startGreen;            // the window's middle at the start view: green of the row seen
    bool reachesZenith;
};

#define GPANO_FULL(W, H, CW, CH, L, T)                                                                      \
    "-M'set Xmp.GPano.ProjectionType equirectangular' -M'set Xmp.GPano.FullPanoWidthPixels " #W             \
    "' -M'set Xmp.GPano.FullPanoHeightPixels " #H "' -M'set Xmp.GPano.CroppedAreaImageWidthPixels " #CW      \
    "' -M'set Xmp.GPano.CroppedAreaImageHeightPixels " #CH "' -M'set Xmp.GPano.CroppedAreaLeftPixels " #L   \
    "' -M'set Xmp.GPano.CroppedAreaTopPixels " #T "'"

const SphereFile kFiles[] = {
    {"jpeg_2_to_1_without_metadata", 720, 360, "", "f.jpg", "", {}, "Panorama: sphere, 360 x 180 degrees (twice",
     127.5, true},
    {"jpeg_exiv2_full", 720, 360, "", "f.jpg", GPANO_FULL(720, 360, 720, 360, 0, 0), {},
     "Panorama: sphere, 360 x 180 degrees (from the picture's metadata)", 127.5, true},
    {"png_exiv2_full", 720, 360, "convert f.jpg f.png", "f.png", GPANO_FULL(720, 360, 720, 360, 0, 0), {},
     "Panorama: sphere, 360 x 180 degrees (from the picture's metadata)", 127.5, true},
    {"tiff_exiv2_full", 720, 360, "convert f.jpg f.tif", "f.tif", GPANO_FULL(720, 360, 720, 360, 0, 0), {},
     "Panorama: sphere, 360 x 180 degrees (from the picture's metadata)", 127.5, true},
    // The upper half of a sphere: the horizon is its bottom edge, so the
    // start view looks up until the window's bottom edge reaches it, 25
    // degrees, and the middle shows latitude 25 (row 130 of 180 from the top).
    {"jpeg_exiv2_upper_half", 720, 180, "", "f.jpg", GPANO_FULL(1440, 720, 1440, 360, 0, 0), {},
     "Panorama: sphere, 360 x 90 degrees (from the picture's metadata)", 255.0 * 130 / 180, true},
    // A band of 200 x 90 degrees from 30 below the zenith; the middle row of
    // the picture is at latitude 15, above the horizon the view starts on.
    {"png_exiv2_crop_200_by_90", 400, 180, "convert f.jpg f.png", "f.png", GPANO_FULL(720, 360, 400, 180, 160, 60),
     {}, "Panorama: sphere, 200 x 90 degrees from top 30 (from the picture's metadata)", 255.0 * 120 / 180, false},
    {"tiff_exiv2_crop_200_by_90", 400, 180, "convert f.jpg f.tif", "f.tif", GPANO_FULL(720, 360, 400, 180, 160, 60),
     {}, "Panorama: sphere, 200 x 90 degrees from top 30 (from the picture's metadata)", 255.0 * 120 / 180, false},
};
#undef GPANO_FULL

// Red runs across the picture, green down it; blue is constant.
bool writeCodedPicture(const std::string& path, int width, int height) {
    return writeRgbJpegFile(path.c_str(), width, height, 98, [&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            unsigned char* rgb = &row[static_cast<size_t>(x) * 3];
            rgb[0] = static_cast<unsigned char>((x * 255 + (width - 1) / 2) / (width - 1));
            rgb[1] = static_cast<unsigned char>((y * 255 + (height - 1) / 2) / (height - 1));
            rgb[2] = 128;
        }
    });
}

class SphereFileTest : public ::testing::TestWithParam<SphereFile> {
protected:
    void SetUp() override {
        char dir[] = "/tmp/orbisk-sphere-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        if (session_ && session_->ready() && session_->window()) {
            EXPECT_EQ(session_->pressUntilExit(session_->window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
        }
        session_.reset();
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // Makes the file of `c` and starts the program on it with `options`.
    void start(const SphereFile& c, const std::vector<std::string>& options) {
        ASSERT_TRUE(writeCodedPicture(dir_ + "/f.jpg", c.width, c.height));
        std::string recipe = "cd '" + dir_ + "'";
        if (c.convert[0]) recipe += std::string(" && ") + c.convert;
        if (c.exiv2[0]) recipe += std::string(" && exiv2 ") + c.exiv2 + " " + c.file;
        ASSERT_EQ(std::system((recipe + " >/dev/null 2>&1").c_str()), 0) << recipe;
        std::vector<std::string> args = options;
        args.push_back(dir_ + "/" + c.file);
        session_ = std::make_unique<Session>(800, 600, 24, args, std::vector<std::string>{"ORBISK_TRACE=v"});
        REQUIRE_SESSION(*session_);
        ASSERT_NE(session_->waitForWindow(), 0u) << session_->process().stderrText();
        view_ = session_->waitForPanorama();
        ASSERT_TRUE(view_) << "the panorama did not appear; " << session_->process().stderrText();
    }

    // Green of the window's middle pixel.
    double middleGreen() const { return view_->at(view_->width / 2, view_->height / 2).g; }

    std::string dir_;
    std::unique_ptr<Session> session_;
    std::optional<WindowImage> view_;
};

TEST_P(SphereFileTest, ShownAsASphereFromItsMiddle) {
    const SphereFile& c = GetParam();
    start(c, c.options);
    if (HasFatalFailure()) return;
    EXPECT_NE(session_->process().stderrText().find(c.traced), std::string::npos) << session_->process().stderrText();
    // The start view looks at the picture's middle column: red 128.
    EXPECT_NEAR(view_->at(view_->width / 2, view_->height / 2).r, 127.5, 6.0);
    EXPECT_NEAR(middleGreen(), c.startGreen, 6.0);
    // Tilting up as far as it goes: a sphere that reaches the zenith looks
    // straight up, where the picture's top row is.
    session_->press(XK_Down, 120);
    const std::optional<FrameState> up = session_->waitForFrame([](const FrameState& s) { return s.atRest(); });
    ASSERT_TRUE(up);
    view_ = session_->waitForView();
    ASSERT_TRUE(view_);
    if (c.reachesZenith) {
        EXPECT_NEAR(session_->frameState()->pitch, -90.0, 1e-3);
        EXPECT_LT(middleGreen(), 12.0);
    } else {
        // Held below the picture's top edge: the window's top row shows the
        // picture's first rows, nothing above them.
        EXPECT_GT(session_->frameState()->pitch, -90.0);
        EXPECT_LT(view_->at(view_->width / 2, 0).g, 10.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SphereFileTest, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<SphereFile>& p) { return std::string(p.param.label); });

// A picture twice as wide as high stays the cylinder it has always been when
// asked: the view cannot look up to the zenith, and its middle shows the
// picture's middle.
TEST_F(SphereFileTest, ProjectionCylinderKeepsATwoToOnePictureACylinder) {
    start(kFiles[0], {"-projection", "cylinder"});
    if (HasFatalFailure()) return;
    EXPECT_NE(session_->process().stderrText().find("Panorama: cylinder (as requested)"), std::string::npos);
    session_->press(XK_Down, 120);
    ASSERT_TRUE(session_->waitForFrame([](const FrameState& s) { return s.atRest(); }));
    // The wall of a 2:1 picture round the circle stands 2 atan(π/2) = 115
    // degrees high: the view's top edge stops at its top, 57.5 degrees up.
    EXPECT_NEAR(session_->frameState()->pitch, -(57.52 - 25.0), 0.1);
}

}  // namespace
