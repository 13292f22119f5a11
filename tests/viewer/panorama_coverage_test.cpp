// The coverage a panorama gets: asked for, from the picture's photo-sphere
// metadata, or the full circle, with metadata that cannot be trusted set
// aside and said so in the trace.
#include "viewer/panorama_coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/captured_messages.h"
#include "tests/support/gl_test_context.h"
#include "tests/viewer/viewer_test_support.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;

// Builds an XMP packet with only the two GPano widths, given as raw attribute text. This lets a
// case put any string, including a non-number, in either field.
std::string gpano(const std::string& full, const std::string& cropped) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" "
           "GPano:FullPanoWidthPixels=\"" + full + "\" GPano:CroppedAreaImageWidthPixels=\"" + cropped +
           "\"/></rdf:RDF></x:xmpmeta>";
}

// One case: the coverage asked for (0 is none), the picture's XMP, the coverage expected, and the
// trace lines expected.
struct CoverageCase {
    const char* name;
    float requested;
    std::string xmp;
    float coverage;
    bool metadataRefused;  // a trace line in 'f' says why
    const char* source;    // the 'v' line's ending
};

// Metadata coverage is 360 times cropped over full: 4000 of 8000 gives 180, and 2000 of 6000 gives
// 120. A request of 400 is out of range, so the metadata's 2000 of 8000, that is 90, is used.
// Metadata without the GPano fields falls back to the full circle but is not reported as refused.
const CoverageCase kCases[] = {
    {"nothing_said", 0.0f, "", 360.0f, false, "(full circle)\n"},
    {"requested", 180.0f, "", 180.0f, false, "(as requested)\n"},
    {"requested_beats_metadata", 90.0f, gpano("8000", "4000"), 90.0f, false, "(as requested)\n"},
    {"requested_full_circle", 360.0f, gpano("8000", "4000"), 360.0f, false, "(as requested)\n"},
    {"half_from_metadata", 0.0f, gpano("8000", "4000"), 180.0f, false, "(from the picture's metadata)\n"},
    {"third_from_metadata", 0.0f, gpano("6000", "2000"), 120.0f, false, "(from the picture's metadata)\n"},
    {"whole_from_metadata", 0.0f, gpano("5000", "5000"), 360.0f, false, "(from the picture's metadata)\n"},
    {"out_of_range_request_asks_the_picture", 400.0f, gpano("8000", "2000"), 90.0f, false,
     "(from the picture's metadata)\n"},
    {"zero_full_width", 0.0f, gpano("0", "4000"), 360.0f, true, "(full circle)\n"},
    {"zero_cropped_width", 0.0f, gpano("8000", "0"), 360.0f, true, "(full circle)\n"},
    {"cropped_wider_than_full", 0.0f, gpano("4000", "8000"), 360.0f, true, "(full circle)\n"},
    {"negative", 0.0f, gpano("-8000", "4000"), 360.0f, true, "(full circle)\n"},
    {"not_a_number", 0.0f, gpano("wide", "4000"), 360.0f, true, "(full circle)\n"},
    {"fraction", 0.0f, gpano("8000.5", "4000"), 360.0f, true, "(full circle)\n"},
    {"too_large", 0.0f, gpano("99999999999", "4000"), 360.0f, true, "(full circle)\n"},
    {"not_xml", 0.0f, "GPano:FullPanoWidthPixels=8000", 360.0f, true, "(full circle)\n"},
    {"no_gpano_fields", 0.0f, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>", 360.0f, false, "(full circle)\n"},
};

TEST(PanoramaCoverage, ChosenAndTraced) {
    for (const CoverageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Only the 'f' and 'v' trace lines are held, so the counts below see nothing else.
        CapturedMessages messages("fv");
        EXPECT_FLOAT_EQ(panoramaCoverage(c.requested, c.xmp), c.coverage);
        const auto& lines = messages.messages();
        // There is always exactly one coverage line, preceded by a refusal line when the metadata
        // was set aside.
        ASSERT_EQ(lines.size(), c.metadataRefused ? 2u : 1u);
        if (c.metadataRefused) {
            // rfind with position 0 matches only at the start, so this checks a prefix.
            EXPECT_EQ(lines[0].text.rfind("Panorama metadata: ", 0), 0u) << lines[0].text;
        }
        const std::string& said = lines.back().text;
        EXPECT_EQ(said.rfind("Panorama coverage: ", 0), 0u) << said;
        // Compares the line's last characters with the expected ending, which names how the
        // coverage was chosen.
        EXPECT_EQ(said.substr(said.size() - std::string(c.source).size()), c.source) << said;
    }
}

TEST(PanoramaCoverage, PictureMetadataShapesTheWall) {
    REQUIRE_GL_CONTEXT();
    resetGlState();
    // The picture is 256 columns wide, and the metadata says the full circle would be 1024, so it
    // covers a quarter turn: 90 degrees.
    auto image = positionImage(256, 64);
    image->xmp = gpano("1024", "256");
    CapturedMessages quiet;
    auto panorama = loadedPanorama(std::move(image), 64, 1);
    ASSERT_NE(panorama, nullptr);
    EXPECT_FLOAT_EQ(panorama->coverage, 90.0f);
    EXPECT_FALSE(panorama->wrapsAround());
    // 4 units of wall over a quarter turn; a pixel as high as on the full
    // circle of a 1024-wide picture.
    EXPECT_NEAR(panorama->radius, 4.0 / (kPiD / 2.0), 1e-6);
    // A quarter turn spread over the picture's 256 columns.
    EXPECT_NEAR(panorama->anglePerPixel, (kPiD / 2.0) / 256.0, 1e-9);
    // All columns but the last are columnAngle wide and the last is lastColumnAngle, so together
    // they must span the quarter turn.
    EXPECT_NEAR(panorama->columnAngle * (panorama->columns - 1) + panorama->lastColumnAngle, kPiD / 2.0, 1e-6);
}

}  // namespace
