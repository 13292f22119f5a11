// Which pictures are spheres, where on the sphere they lie and where a viewer
// starts: the option, the photo-sphere metadata and the picture's
// proportions, including metadata that must be ignored.
#include "viewer/panorama_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A packet whose one description carries `attributes` in the GPano
// namespace, as XMP writers put them.
std::string packet(const std::string& attributes) {
    // The attributes land inside the self-closing description element, just before its "/>", so
    // each attribute constant ends in a space to keep the next one a separate attribute when they
    // are concatenated.
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" " +
           attributes + "/></rdf:RDF></x:xmpmeta>";
}

// Ends in a space so that kCrop, kOffsets or a case's own attributes can follow it directly.
const std::string kEqui = "GPano:ProjectionType=\"equirectangular\" ";
// A full sphere of 8000 x 4000 cropped to 4000 x 2000 from (1000, 600).
const std::string kCrop = "GPano:FullPanoWidthPixels=\"8000\" GPano:FullPanoHeightPixels=\"4000\" "
                          "GPano:CroppedAreaImageWidthPixels=\"4000\" GPano:CroppedAreaImageHeightPixels=\"2000\" ";
// With kCrop this puts the crop 1000 of 8000 columns and 600 of 4000 rows in: 1000 / 8000 * 360 =
// 45 degrees from the left and 600 / 4000 * 180 = 27 from the top. The spans are 4000 / 8000 * 360
// = 180 and 2000 / 4000 * 180 = 90, which gives the extent {180, 90, 45, 27} expected below.
const std::string kOffsets = "GPano:CroppedAreaLeftPixels=\"1000\" GPano:CroppedAreaTopPixels=\"600\" ";

// One call to panoramaShape with its expected surface; the extent is only compared for spheres, so
// cylinder rows leave it as {}.
struct ShapeCase {
    const char* label;
    ProjectionChoice choice;
    double hfov;
    std::string xmp;
    long long width, height;
    Surface surface;
    SphereExtent extent;  // spans, left, top; for spheres
};

// Short aliases that keep each table row on a line or two; kFull is the whole sphere with no
// offset.
constexpr auto kAsk = ProjectionChoice::FromPicture;
constexpr auto kCyl = Surface::Cylinder;
constexpr auto kSph = Surface::Sphere;
const SphereExtent kFull{360.0, 180.0, 0.0, 0.0};

// Worked extents: with the offsets missing, the crop is centred, so left = (360 - 180) / 2 = 90
// and top = (180 - 90) / 2 = 45. The 8000 x 1600 picture forced to a sphere spans 360 * 1600 /
// 8000 = 72 degrees of latitude, with top (180 - 72) / 2 = 54. With an hfov of 200 on 4000 x 1000,
// the latitude span is 200 * 1000 / 4000 = 50, left (360 - 200) / 2 = 80 and top (180 - 50) / 2 =
// 65.
const ShapeCase kShapes[] = {
    // No metadata: the proportions decide, within a pixel.
    {"no_metadata_2_to_1", kAsk, 0, "", 4096, 2048, kSph, kFull},
    {"no_metadata_one_pixel_wider", kAsk, 0, "", 4097, 2048, kSph, kFull},
    {"no_metadata_one_pixel_narrower", kAsk, 0, "", 4095, 2048, kSph, kFull},
    {"no_metadata_two_pixels_off", kAsk, 0, "", 4098, 2048, kCyl, {}},
    {"no_metadata_wide_cylinder", kAsk, 0, "", 8000, 1600, kCyl, {}},
    {"no_metadata_square", kAsk, 0, "", 1500, 1500, kCyl, {}},
    // The metadata's kind and extent.
    {"equirectangular_crop", kAsk, 0, packet(kEqui + kCrop + kOffsets), 4000, 2000, kSph, {180.0, 90.0, 45.0, 27.0}},
    {"equirectangular_full_fields", kAsk, 0,
     packet(kEqui + "GPano:FullPanoWidthPixels=\"6000\" GPano:FullPanoHeightPixels=\"3000\" "
                    "GPano:CroppedAreaImageWidthPixels=\"6000\" GPano:CroppedAreaImageHeightPixels=\"3000\" "
                    "GPano:CroppedAreaLeftPixels=\"0\" GPano:CroppedAreaTopPixels=\"0\""),
     6000, 3000, kSph, kFull},
    {"equirectangular_offsets_missing_centre", kAsk, 0, packet(kEqui + kCrop), 4000, 2000, kSph,
     {180.0, 90.0, 90.0, 45.0}},
    {"equirectangular_band_200_by_90_from_top_30", kAsk, 0,
     packet(kEqui + "GPano:FullPanoWidthPixels=\"3600\" GPano:FullPanoHeightPixels=\"1800\" "
                    "GPano:CroppedAreaImageWidthPixels=\"2000\" GPano:CroppedAreaImageHeightPixels=\"900\" "
                    "GPano:CroppedAreaLeftPixels=\"800\" GPano:CroppedAreaTopPixels=\"300\""),
     2000, 900, kSph, {200.0, 90.0, 80.0, 30.0}},
    {"equirectangular_no_extent_2_to_1", kAsk, 0, packet(kEqui), 2000, 1000, kSph, kFull},
    {"equirectangular_no_extent_not_2_to_1", kAsk, 0, packet(kEqui), 3000, 1000, kCyl, {}},
    {"cylindrical_2_to_1_stays_cylinder", kAsk, 0, packet("GPano:ProjectionType=\"cylindrical\""), 4000, 2000, kCyl,
     {}},
    {"unknown_projection_2_to_1", kAsk, 0, packet("GPano:ProjectionType=\"cubemap\""), 4000, 2000, kSph, kFull},
    // Inconsistent or out-of-range fields are ignored; the proportions decide.
    {"crop_wider_than_full", kAsk, 0,
     packet(kEqui + "GPano:FullPanoWidthPixels=\"1000\" GPano:FullPanoHeightPixels=\"500\" "
                    "GPano:CroppedAreaImageWidthPixels=\"2000\" GPano:CroppedAreaImageHeightPixels=\"500\""),
     2000, 1000, kSph, kFull},
    {"crop_below_the_bottom", kAsk, 0,
     packet(kEqui + kCrop + "GPano:CroppedAreaLeftPixels=\"0\" GPano:CroppedAreaTopPixels=\"2001\""), 4000, 2000,
     kSph, kFull},
    {"left_beyond_the_width", kAsk, 0,
     packet(kEqui + kCrop + "GPano:CroppedAreaLeftPixels=\"8000\" GPano:CroppedAreaTopPixels=\"0\""), 3000, 1000,
     kCyl, {}},
    {"zero_full_height", kAsk, 0,
     packet(kEqui + "GPano:FullPanoWidthPixels=\"8000\" GPano:FullPanoHeightPixels=\"0\" "
                    "GPano:CroppedAreaImageWidthPixels=\"4000\" GPano:CroppedAreaImageHeightPixels=\"2000\""),
     4000, 2000, kSph, kFull},
    {"negative_crop_width", kAsk, 0,
     packet(kEqui + "GPano:FullPanoWidthPixels=\"8000\" GPano:FullPanoHeightPixels=\"4000\" "
                    "GPano:CroppedAreaImageWidthPixels=\"-4000\" GPano:CroppedAreaImageHeightPixels=\"2000\""),
     3000, 1000, kCyl, {}},
    {"only_some_sizes", kAsk, 0, packet(kEqui + "GPano:FullPanoWidthPixels=\"8000\""), 4000, 2000, kSph, kFull},
    {"not_xml", kAsk, 0, "<x:xmpmeta GPano:ProjectionType=", 4000, 2000, kSph, kFull},
    // The option overrides both.
    {"option_cylinder_on_2_to_1", ProjectionChoice::Cylinder, 0, "", 4096, 2048, kCyl, {}},
    {"option_cylinder_on_metadata_sphere", ProjectionChoice::Cylinder, 0, packet(kEqui + kCrop + kOffsets), 4000,
     2000, kCyl, {}},
    {"option_sphere_on_wide_picture", ProjectionChoice::Sphere, 0, "", 8000, 1600, kSph, {360.0, 72.0, 0.0, 54.0}},
    {"option_sphere_tall_picture_capped", ProjectionChoice::Sphere, 0, "", 1000, 1000, kSph, kFull},
    {"option_sphere_with_hfov", ProjectionChoice::Sphere, 200, "", 4000, 1000, kSph, {200.0, 50.0, 80.0, 65.0}},
    {"option_sphere_hfov_beats_metadata", ProjectionChoice::Sphere, 90, packet(kEqui + kCrop + kOffsets), 900, 450,
     kSph, {90.0, 45.0, 135.0, 67.5}},
    {"option_sphere_metadata_extent", ProjectionChoice::Sphere, 0, packet(kEqui + kCrop + kOffsets), 4000, 2000,
     kSph, {180.0, 90.0, 45.0, 27.0}},
    // -hfov alone does not make a picture a sphere or a cylinder.
    {"hfov_alone_on_2_to_1", kAsk, 180, "", 4096, 2048, kSph, kFull},
};

// SCOPED_TRACE tags every failure with the row's label, since all rows run in this one test.
TEST(PanoramaShape, ChosenByOptionMetadataOrProportions) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.label);
        const PanoramaShape shape = panoramaShape(c.choice, c.hfov, c.xmp, c.width, c.height);
        // ASSERT_EQ returns from the whole test function, so a wrong surface stops at that row and
        // later rows go unchecked.
        ASSERT_EQ(shape.surface, c.surface);
        // Whatever path chose the surface, the result must carry a reason.
        EXPECT_FALSE(shape.reason.empty());
        // Cylinders have no extent to compare.
        if (c.surface != Surface::Sphere) continue;
        EXPECT_NEAR(shape.extent.longitudeSpan, c.extent.longitudeSpan, 1e-9);
        EXPECT_NEAR(shape.extent.latitudeSpan, c.extent.latitudeSpan, 1e-9);
        EXPECT_NEAR(shape.extent.left, c.extent.left, 1e-9);
        EXPECT_NEAR(shape.extent.top, c.extent.top, 1e-9);
    }
}

// -1000 marks an angle the metadata must not yield.
struct StartCase {
    const char* label;
    std::string attributes;
    double heading, pitch, fov;  // -1000: not given
};

// The expected heading is the initial heading minus the pose heading plus 180, wrapped into 0 to
// 360: 90 - 45 + 180 = 225, 10 - 350 + 180 = -160 giving 200, and -200 + 180 = -20 giving 340. The
// pitch changes sign (30.5 becomes -30.5). A pitch beyond 90, a zero field of view and text that
// is no finite number all give nothing, while a pose that is no number counts as 0.
const StartCase kStarts[] = {
    {"none", "", -1000, -1000, -1000},
    {"heading_without_pose", "GPano:InitialViewHeadingDegrees=\"90\"", 270, -1000, -1000},
    {"heading_relative_to_pose", "GPano:PoseHeadingDegrees=\"45\" GPano:InitialViewHeadingDegrees=\"90\"", 225, -1000,
     -1000},
    {"heading_wraps", "GPano:PoseHeadingDegrees=\"350\" GPano:InitialViewHeadingDegrees=\"10\"", 200, -1000, -1000},
    {"heading_wraps_below_zero", "GPano:InitialViewHeadingDegrees=\"-200\"", 340, -1000, -1000},
    {"pitch_up_looks_up", "GPano:InitialViewPitchDegrees=\"30.5\"", -1000, -30.5, -1000},
    {"pitch_down", "GPano:InitialViewPitchDegrees=\"-90\"", -1000, 90, -1000},
    {"pitch_out_of_range", "GPano:InitialViewPitchDegrees=\"91\"", -1000, -1000, -1000},
    {"fov", "GPano:InitialHorizontalFOVDegrees=\"75\"", -1000, -1000, 75},
    {"fov_zero", "GPano:InitialHorizontalFOVDegrees=\"0\"", -1000, -1000, -1000},
    {"not_numbers", "GPano:InitialViewHeadingDegrees=\"east\" GPano:InitialViewPitchDegrees=\"1e400\" "
                    "GPano:InitialHorizontalFOVDegrees=\"nan\"",
     -1000, -1000, -1000},
    {"bad_pose_taken_as_0", "GPano:PoseHeadingDegrees=\"north\" GPano:InitialViewHeadingDegrees=\"0\"", 180, -1000,
     -1000},
};

// The streamed *got is evaluated only when EXPECT_FALSE fails, that is, only when a value is
// present.
void expectAngle(const std::optional<double>& got, double expected) {
    if (expected == -1000) {
        EXPECT_FALSE(got.has_value()) << *got;
    } else {
        // ASSERT so that *got on the next line is never read from an empty optional.
        ASSERT_TRUE(got.has_value());
        EXPECT_NEAR(*got, expected, 1e-9);
    }
}

// Every row uses equirectangular metadata on a 2:1 picture, so the sphere path, which the
// assertion below confirms, is the one that reads the start view.
TEST(PanoramaShape, StartViewFromTheMetadata) {
    for (const StartCase& c : kStarts) {
        SCOPED_TRACE(c.label);
        const PanoramaShape shape =
            panoramaShape(ProjectionChoice::FromPicture, 0, packet(kEqui + c.attributes), 4000, 2000);
        ASSERT_EQ(shape.surface, Surface::Sphere);
        expectAngle(shape.start.heading, c.heading);
        expectAngle(shape.start.pitch, c.pitch);
        expectAngle(shape.start.horizontalFov, c.fov);
    }
}

// The text rounds spans to one decimal (120.25 becomes 120.3) and leaves out "from top" when the
// top rounds to 0 (0.02). The left offset never appears in it, as the 80 in the second row shows.
TEST(PanoramaShape, DescribedAsTheReportSaysIt) {
    const struct {
        SphereExtent extent;
        const char* text;
    } cases[] = {
        {{360.0, 180.0, 0.0, 0.0}, "sphere, 360 x 180 degrees"},
        {{200.0, 90.0, 80.0, 30.0}, "sphere, 200 x 90 degrees from top 30"},
        {{120.25, 67.5, 0.0, 22.5}, "sphere, 120.3 x 67.5 degrees from top 22.5"},
        {{360.0, 90.0, 0.0, 0.02}, "sphere, 360 x 90 degrees"},
    };
    for (const auto& c : cases) EXPECT_EQ(describeSphere(c.extent), c.text);
}

}  // namespace
