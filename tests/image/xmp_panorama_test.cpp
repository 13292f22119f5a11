// The photo-sphere width fields read from XMP packets written the ways XMP
// writers write them, and packets that must give nothing.
#include "image/xmp_panorama.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Opens the packet and the RDF root that each case fills in; kTail closes both.
const std::string kHead =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
const std::string kTail = "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
// The declaration most cases use; matching goes by the namespace it names, not by the prefix, as
// other_prefix and same_name_other_namespace show.
const std::string kGPano = "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\"";

// wellFormed is what readPanoramaFields must return; full and cropped are the text each width must
// hold; contradictory is whether a field was given twice with different values.
struct XmpCase {
    const char* name;
    std::string xmp;
    bool wellFormed;
    const char* full;     // null: not there
    const char* cropped;  // null: not there
    bool contradictory;
};

// Element text is trimmed (" 6000\n" gives "6000"); fields from separate descriptions add up; a
// second, different value keeps the first ("100", not "200") and marks the fields contradictory;
// markup inside a width leaves it present but empty; trailing NULs after the packet are ignored;
// malformed input returns false and gives no field.
const XmpCase kCases[] = {
    {"attributes", kHead + "<rdf:Description rdf:about=\"\" " + kGPano +
                       " GPano:ProjectionType=\"cylindrical\" GPano:FullPanoWidthPixels=\"8000\""
                       " GPano:CroppedAreaImageWidthPixels=\"4000\"/>" + kTail,
     true, "8000", "4000", false},
    {"elements", kHead + "<rdf:Description rdf:about=\"\" " + kGPano +
                     "><GPano:FullPanoWidthPixels> 6000\n</GPano:FullPanoWidthPixels>"
                     "<GPano:CroppedAreaImageWidthPixels>1500</GPano:CroppedAreaImageWidthPixels>"
                     "</rdf:Description>" + kTail,
     true, "6000", "1500", false},
    {"other_prefix", kHead + "<rdf:Description xmlns:pano=\"http://ns.google.com/photos/1.0/panorama/\" "
                             "pano:FullPanoWidthPixels=\"100\" pano:CroppedAreaImageWidthPixels=\"50\"/>" + kTail,
     true, "100", "50", false},
    {"two_descriptions", kHead + "<rdf:Description " + kGPano + " GPano:FullPanoWidthPixels=\"900\"/>" +
                             "<rdf:Description " + kGPano + " GPano:CroppedAreaImageWidthPixels=\"300\"/>" + kTail,
     true, "900", "300", false},
    {"same_name_other_namespace", kHead + "<rdf:Description xmlns:GPano=\"http://example.com/not-gpano/\" "
                                          "GPano:FullPanoWidthPixels=\"100\"/>" + kTail,
     true, nullptr, nullptr, false},
    {"no_prefix_declared_for_it", kHead + "<rdf:Description FullPanoWidthPixels=\"100\"/>" + kTail, true, nullptr,
     nullptr, false},
    {"only_full_width", kHead + "<rdf:Description " + kGPano + " GPano:FullPanoWidthPixels=\"100\"/>" + kTail, true,
     "100", nullptr, false},
    {"given_twice_differently", kHead + "<rdf:Description " + kGPano +
                                    " GPano:FullPanoWidthPixels=\"100\"><GPano:FullPanoWidthPixels>200"
                                    "</GPano:FullPanoWidthPixels></rdf:Description>" + kTail,
     true, "100", nullptr, true},
    {"given_twice_alike", kHead + "<rdf:Description " + kGPano +
                              " GPano:FullPanoWidthPixels=\"100\"><GPano:FullPanoWidthPixels>100"
                              "</GPano:FullPanoWidthPixels></rdf:Description>" + kTail,
     true, "100", nullptr, false},
    {"markup_inside_a_width", kHead + "<rdf:Description " + kGPano +
                                  "><GPano:FullPanoWidthPixels>1<b>2</b></GPano:FullPanoWidthPixels>"
                                  "</rdf:Description>" + kTail,
     true, "", nullptr, false},
    {"terminated_like_a_c_string", kHead + "<rdf:Description " + kGPano + " GPano:FullPanoWidthPixels=\"7\"/>" +
                                       kTail + std::string(2, '\0'),
     true, "7", nullptr, false},
    {"empty", "", false, nullptr, nullptr, false},
    {"not_closed", kHead + "<rdf:Description " + kGPano + " GPano:FullPanoWidthPixels=\"100\">", false, nullptr,
     nullptr, false},
    {"not_xml", "GPano:FullPanoWidthPixels=100 GPano:CroppedAreaImageWidthPixels=50", false, nullptr, nullptr,
     false},
    {"undeclared_prefix", "<a GPano:FullPanoWidthPixels=\"100\"/>", false, nullptr, nullptr, false},
};

TEST(XmpPanorama, WidthFieldsAsWritten) {
    for (const XmpCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PanoramaFields fields;
        // Set beforehand, so each case shows the reader setting the flag itself, to false as well
        // as to true.
        fields.contradictory = true;
        EXPECT_EQ(readPanoramaFields(c.xmp, fields), c.wellFormed);
        EXPECT_EQ(fields.fullPanoWidth.has_value(), c.full != nullptr);
        // Compared only when both exist; a presence mismatch is reported once by the check above,
        // without reading an empty optional.
        if (c.full && fields.fullPanoWidth) {
            EXPECT_EQ(*fields.fullPanoWidth, c.full);
        }
        EXPECT_EQ(fields.croppedWidth.has_value(), c.cropped != nullptr);
        if (c.cropped && fields.croppedWidth) {
            EXPECT_EQ(*fields.croppedWidth, c.cropped);
        }
        EXPECT_EQ(fields.contradictory, c.contradictory);
    }
}

TEST(XmpPanorama, ReadsEveryPhotoSphereField) {
    // Attributes and elements mixed, as writers mix them.
    const std::string xmp = kHead + "<rdf:Description " + kGPano +
                            " GPano:ProjectionType=\"equirectangular\" GPano:FullPanoWidthPixels=\"8000\""
                            " GPano:FullPanoHeightPixels=\"4000\" GPano:CroppedAreaImageWidthPixels=\"4000\""
                            " GPano:CroppedAreaImageHeightPixels=\"2000\" GPano:CroppedAreaLeftPixels=\"1000\">"
                            "<GPano:CroppedAreaTopPixels>600</GPano:CroppedAreaTopPixels>"
                            "<GPano:PoseHeadingDegrees>12.5</GPano:PoseHeadingDegrees>"
                            "<GPano:InitialViewHeadingDegrees>90</GPano:InitialViewHeadingDegrees>"
                            "<GPano:InitialViewPitchDegrees>-10</GPano:InitialViewPitchDegrees>"
                            "<GPano:InitialHorizontalFOVDegrees>75</GPano:InitialHorizontalFOVDegrees>"
                            "</rdf:Description>" + kTail;
    PanoramaFields f;
    ASSERT_TRUE(readPanoramaFields(xmp, f));
    // References to the fields let one loop check all eleven; the values stay text, so "12.5" and
    // "-10" come back as written.
    const struct {
        const std::optional<std::string>& field;
        const char* text;
    } expected[] = {
        {f.projectionType, "equirectangular"}, {f.fullPanoWidth, "8000"}, {f.fullPanoHeight, "4000"},
        {f.croppedWidth, "4000"}, {f.croppedHeight, "2000"}, {f.croppedLeft, "1000"}, {f.croppedTop, "600"},
        {f.poseHeading, "12.5"}, {f.initialHeading, "90"}, {f.initialPitch, "-10"}, {f.initialFov, "75"},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(e.field.has_value()) << e.text;
        EXPECT_EQ(*e.field, e.text);
    }
    EXPECT_FALSE(f.contradictory);
}

// A width of 100000 digits still reads as well formed, but the kept text is cut to between 11 and
// 100 characters.
TEST(XmpPanorama, LongFieldTextIsCutNotGrown) {
    const std::string xmp = kHead + "<rdf:Description " + kGPano + "><GPano:FullPanoWidthPixels>" +
                            std::string(100000, '9') + "</GPano:FullPanoWidthPixels></rdf:Description>" + kTail;
    PanoramaFields fields;
    ASSERT_TRUE(readPanoramaFields(xmp, fields));
    ASSERT_TRUE(fields.fullPanoWidth.has_value());
    EXPECT_GT(fields.fullPanoWidth->size(), 10u);
    EXPECT_LE(fields.fullPanoWidth->size(), 100u);
}

}  // namespace
