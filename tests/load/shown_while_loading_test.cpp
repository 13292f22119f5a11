// A streamed load shown while it loads: its grid opens on the surface the
// metadata read so far gives, the tiles cut so far are drawn and the others
// not, the panorama handed over at the end is the one shown (the view kept),
// or one of the other kind when metadata after the pixels moved it; a load
// that fails gives the viewer back its own panorama and view.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "image/png_reader.h"
#include "load/panorama_load.h"
#include "tests/load/tripping_source.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temporary_directory.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/zylinder_viewer.h"

namespace {

constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 192;
// Well below the textures of a 4096 x 1024 picture: it loads streamed.
constexpr std::uint64_t kSmallBudget = 4u << 20;

enum class Packet { None, BeforePixels, AfterPixels };

// A width x height PNG written with zlib by Python, its upper half red and
// its lower half green, with an XMP packet in an iTXt chunk before or after
// the pixels, or none: a 4096 x 1024 band around the horizon of a full
// equirectangular sphere.
Bytes twoHalvesPng(TemporaryDirectory& directory, int width, int height, Packet packet) {
    const std::string png = directory.file("halves.png");
    const std::string script = directory.file("write.py");
    {
        std::ofstream out(script);
        out << "import struct, zlib\n"
               "w, h = "
            << width << ", " << height
            << "\n"
               "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
               "top = b'\\0' + bytes((200, 40, 40)) * w\n"
               "bottom = b'\\0' + bytes((40, 200, 40)) * w\n"
               "z = zlib.compressobj(1)\n"
               "data = b''.join(z.compress(top if y < h // 2 else bottom) for y in range(h)) + z.flush()\n"
               "xmp = b'<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
               "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" "
               "GPano:ProjectionType=\"equirectangular\" GPano:FullPanoWidthPixels=\"4096\" "
               "GPano:FullPanoHeightPixels=\"2048\" GPano:CroppedAreaImageWidthPixels=\"4096\" "
               "GPano:CroppedAreaImageHeightPixels=\"1024\" GPano:CroppedAreaLeftPixels=\"0\" "
               "GPano:CroppedAreaTopPixels=\"512\"/></rdf:RDF></x:xmpmeta>'\n"
               "text = chunk(b'iTXt', b'XML:com.adobe.xmp\\0\\0\\0\\0\\0' + xmp)\n"
               "where = '"
            << (packet == Packet::BeforePixels ? "before" : packet == Packet::AfterPixels ? "after" : "none")
            << "'\n"
               "out = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))\n"
               "out += (text if where == 'before' else b'') + chunk(b'IDAT', data)\n"
               "out += (text if where == 'after' else b'') + chunk(b'IEND', b'')\n"
               "open('"
            << png << "', 'wb').write(out)\n";
    }
    if (std::system(("/usr/bin/python3 '" + script + "'").c_str()) != 0) return {};
    std::ifstream in(png, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the tiles of grid row `row` that are in.
int tilesInRow(const Panorama& panorama, int row) {
    int in = 0;
    for (int column = 0; column < panorama.pageColumns; ++column)
        if (panorama.tiles[static_cast<size_t>(row) * panorama.pageColumns + column]) ++in;
    return in;
}

// Advances the load, waiting for the worker's rows in between, until it is
// shown with its top tile row in (the rows above the bytes its source holds
// back): false when that did not come within 20 s.
bool advanceUntilTheTopRowIsShown(PanoramaLoad& load) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        load.advance(1e9);
        const Panorama* shown = load.shownWhileLoading();
        if (shown && shown->pageRows > 0 && tilesInRow(*shown, shown->pageRows - 1) == shown->pageColumns) return true;
        if (load.state() != PanoramaLoad::State::Loading) return false;
        load.waitForWork(20);
    }
    return false;
}

// How many of the pixels read back on a grid over window rows [fromRow,
// toRow) (from the bottom) are within a few levels of (r, g, b).
int pixelsOf(int r, int g, int b, int fromRow, int toRow) {
    int found = 0;
    for (int y = fromRow; y < toRow; y += 6)
        for (int x = 2; x < kWindowWidth; x += 6) {
            const Rgba p = readBackPixel(x, y);
            if (std::abs(p.r - r) <= 12 && std::abs(p.g - g) <= 12 && std::abs(p.b - b) <= 12) ++found;
        }
    return found;
}

void drawOnMagenta(ZylinderViewer& viewer) {
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    viewer.setAlpha(1.0f);
    viewer.draw();
    glFinish();
}

struct ShownCase {
    const char* what;
    int width, height;
    Packet packet;
    bool shownOnSphere;  // while it loads
    bool endsOnSphere;
};

class ShownWhileLoading : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownWhileLoading, TheTilesCutSoFarAreDrawnAndThePanoramaShownIsTheOneHandedOver) {
    REQUIRE_GL_CONTEXT();
    resetGlState();
    const ShownCase c = GetParam();
    TemporaryDirectory dir;
    const Bytes png = twoHalvesPng(dir, c.width, c.height, c.packet);
    ASSERT_GT(png.size(), 100u);

    auto panorama = std::make_unique<ZylinderPanorama>(256, 1, GL_LINEAR);
    panorama->textureBudget = kSmallBudget;
    panorama->storeBudget = 1u << 30;
    // Held past the upper half's bytes: the lower rows are still to come.
    auto source = std::make_unique<TrippingSource>("halves.png", png, png.size() * 6 / 10);
    TrippingSource& held = *source;
    PanoramaLoad load("halves.png", std::make_unique<PngReader>(), std::move(source), std::move(panorama));
    load.showWhileLoading();
    ASSERT_TRUE(held.waitForTrip(20000));
    ASSERT_TRUE(advanceUntilTheTopRowIsShown(load));
    ASSERT_EQ(load.state(), PanoramaLoad::State::Loading);
    EXPECT_TRUE(load.decodeProgress().streamed);

    Panorama* shown = load.shownWhileLoading();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->gridOpen());
    EXPECT_EQ(dynamic_cast<SpherePanorama*>(shown) != nullptr, c.shownOnSphere);
    ASSERT_EQ(shown->tiles.size(), static_cast<size_t>(shown->pageColumns) * shown->pageRows);
    // Tile rows are cut from the top (the grid's last row) down: the top
    // row is in (advanceUntilTheTopRowIsShown), the bottom one, below the
    // bytes held back, is not.
    EXPECT_EQ(tilesInRow(*shown, shown->pageRows - 1), shown->pageColumns);
    EXPECT_EQ(tilesInRow(*shown, 0), 0);

    ZylinderViewer viewer;
    viewer.reshape(kWindowWidth, kWindowHeight);
    viewer.showWhileLoading(*shown);
    EXPECT_EQ(viewer.shown(), shown);
    drawOnMagenta(viewer);
    const int upperRed = pixelsOf(200, 40, 40, kWindowHeight * 3 / 4, kWindowHeight);
    const int lowerClear = pixelsOf(255, 0, 255, 0, kWindowHeight / 4);
    EXPECT_GT(upperRed, 0) << "the tiles in were not drawn";
    EXPECT_GT(lowerClear, 0) << "cells without tiles were drawn";
    EXPECT_EQ(pixelsOf(40, 200, 40, 0, kWindowHeight), 0) << "a part not read was drawn";
    if (!c.shownOnSphere) {
        // On the cylinder at pitch 0 the window's top quarter sees the
        // picture's upper half, its bottom quarter the lower half.
        const int samples = ((kWindowHeight / 4 + 5) / 6) * ((kWindowWidth - 2 + 5) / 6);
        EXPECT_EQ(upperRed, samples);
        EXPECT_EQ(lowerClear, samples);
    }
    viewer.turn(10.0f);
    viewer.tilt(-2.0f);
    const float heading = viewer.heading();
    const float pitch = viewer.pitch();

    held.release();
    ASSERT_EQ(load.finish(), PanoramaLoad::State::Loaded) << load.readFailure().reason;
    EXPECT_EQ(load.shownWhileLoading(), nullptr);
    std::unique_ptr<SpherePanorama> sphere = load.takeSphere();
    std::unique_ptr<ZylinderPanorama> cylinder = load.takePanorama();
    ASSERT_NE(sphere != nullptr, cylinder != nullptr);
    EXPECT_EQ(sphere != nullptr, c.endsOnSphere);
    Panorama* const handed = sphere ? static_cast<Panorama*>(sphere.get()) : cylinder.get();
    EXPECT_FALSE(handed->gridOpen());
    EXPECT_NE(handed->textureSupply(), nullptr);
    EXPECT_EQ(tilesInRow(*handed, 0), handed->pageColumns);
    const bool same = handed == shown;
    EXPECT_EQ(same, c.shownOnSphere == c.endsOnSphere);
    if (sphere)
        viewer.adoptLoaded(std::move(sphere));
    else
        viewer.adoptLoaded(std::move(cylinder));
    EXPECT_FALSE(viewer.showsLoading());
    EXPECT_EQ(viewer.shown(), handed);
    if (same) {
        EXPECT_FLOAT_EQ(viewer.heading(), heading) << "the view was not kept";
        EXPECT_FLOAT_EQ(viewer.pitch(), pitch);
        EXPECT_FLOAT_EQ(viewer.alpha(), 1.0f) << "faded in again";
    }
    drawOnMagenta(viewer);
    EXPECT_EQ(pixelsOf(255, 0, 255, 0, kWindowHeight), 0) << "cells left undrawn";
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, ShownWhileLoading,
    ::testing::Values(ShownCase{"cylinder", 4096, 1024, Packet::None, false, false},
                      ShownCase{"sphere by metadata ahead of the pixels", 4096, 1024, Packet::BeforePixels, true, true},
                      ShownCase{"sphere by metadata after the pixels", 4096, 1024, Packet::AfterPixels, false, true}),
    [](const ::testing::TestParamInfo<ShownCase>& param) { return std::to_string(param.index); });

// A load given up while shown: the viewer draws its own panorama again, from
// the view it had.
TEST(ShownWhileLoadingFailure, TheViewersOwnPanoramaAndViewComeBack) {
    REQUIRE_GL_CONTEXT();
    resetGlState();
    TemporaryDirectory dir;
    Bytes png = twoHalvesPng(dir, 4096, 1024, Packet::None);
    ASSERT_GT(png.size(), 100u);

    ZylinderViewer viewer;
    viewer.reshape(kWindowWidth, kWindowHeight);
    {
        auto small = std::make_unique<ZylinderPanorama>(256, 1, GL_LINEAR);
        PanoramaLoad owned("halves.png", std::make_unique<PngReader>(),
                           std::make_unique<MemoryDataSource>("halves.png", png.data(), png.size()), std::move(small));
        ASSERT_EQ(owned.finish(), PanoramaLoad::State::Loaded);
        viewer.setPanorama(owned.takePanorama());
    }
    ZylinderPanorama* const own = viewer.panorama();
    viewer.setZoom(2.0f);
    viewer.setHeading(77.0f);
    const float heading = viewer.heading();

    // The same picture, cut short: streamed, shown, then failing.
    const Bytes cut(png.begin(), png.begin() + static_cast<long>(png.size() * 7 / 10));
    auto panorama = std::make_unique<ZylinderPanorama>(256, 1, GL_LINEAR);
    panorama->textureBudget = kSmallBudget;
    panorama->storeBudget = 1u << 30;
    auto source = std::make_unique<TrippingSource>("cut.png", cut, cut.size() / 2);
    TrippingSource& held = *source;
    PanoramaLoad load("cut.png", std::make_unique<PngReader>(), std::move(source), std::move(panorama));
    load.showWhileLoading();
    ASSERT_TRUE(held.waitForTrip(20000));
    ASSERT_TRUE(advanceUntilTheTopRowIsShown(load));
    Panorama* shown = load.shownWhileLoading();
    ASSERT_NE(shown, nullptr);
    viewer.showWhileLoading(*shown);
    EXPECT_EQ(viewer.shown(), shown);
    EXPECT_FLOAT_EQ(viewer.zoom(), 1.0f) << "not shown from its start view";

    held.release();
    EXPECT_EQ(load.finish(), PanoramaLoad::State::Failed);
    EXPECT_EQ(load.shownWhileLoading(), nullptr);
    viewer.stopShowingLoading();
    EXPECT_FALSE(viewer.showsLoading());
    EXPECT_EQ(viewer.panorama(), own);
    EXPECT_FLOAT_EQ(viewer.heading(), heading);
    EXPECT_FLOAT_EQ(viewer.zoom(), 2.0f);
    drawOnMagenta(viewer);
    EXPECT_EQ(pixelsOf(255, 0, 255, 0, kWindowHeight), 0) << "the own panorama was not drawn whole";
}

}  // namespace
