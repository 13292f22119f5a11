// A zoomed-out panorama shows the same picture whatever the border mode: at
// every mipmap level the view matches a box-filtered reference worked out
// here, away from the tiles' seams, for a detailed photograph-like picture.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gl_test_context.h"
#include "tests/tiles/tile_test_support.h"
#include "tests/viewer/viewer_test_support.h"

namespace {

constexpr int kViewWidth = 64;
constexpr int kViewHeight = 48;
constexpr double kPi = 3.14159265358979323846;

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// A lattice value in -1..1 for octave `seed`.
double lattice(int x, int y, uint32_t seed) {
    return static_cast<double>(hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) & 0xFFFF) / 32767.5 - 1.0;
}

// Value noise of cell size `cell` at (x, y), smoothly interpolated.
double valueNoise(int x, int y, int cell, uint32_t seed) {
    const int cx = x / cell, cy = y / cell;
    const double fx = static_cast<double>(x % cell) / cell, fy = static_cast<double>(y % cell) / cell;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = lattice(cx, cy, seed), b = lattice(cx + 1, cy, seed);
    const double c = lattice(cx, cy + 1, seed), d = lattice(cx + 1, cy + 1, seed);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// A picture with detail at every scale, as a photograph has: gradients, noise
// octaves from 512 pixels down to 2 (fainter the finer) and grain of single
// pixels, each channel its own.
std::unique_ptr<Image> photographLike(int width, int height) {
    auto image = std::make_unique<Image>(width, height, 3, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = image->pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                double v = 128.0 + 40.0 * std::sin(2 * kPi * x / width * (c + 1)) + 30.0 * y / height;
                double amplitude = 60.0;
                for (int cell = 512; cell >= 2; cell /= 2, amplitude *= 0.7)
                    v += amplitude * valueNoise(x, y, cell, static_cast<uint32_t>(cell * 3 + c));
                v += 18.0 * lattice(x, y, 99u + static_cast<uint32_t>(c));
                p[c] = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
            }
        }
    return image;
}

// The picture box-filtered by 2^level in each direction, as floating point:
// each value the plain mean of its block.
struct Level {
    int width = 0, height = 0;
    std::vector<float> values;  // 3 per texel, rows bottom up
    float at(int x, int y, int c) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return values[(static_cast<size_t>(y) * width + x) * 3 + c];
    }
};

Level boxFiltered(const Image& picture, int level) {
    const int block = 1 << level;
    Level out;
    out.width = picture.width / block;
    out.height = picture.height / block;
    out.values.assign(static_cast<size_t>(out.width) * out.height * 3, 0.0f);
    for (int y = 0; y < out.height * block; ++y)
        for (int x = 0; x < out.width * block; ++x)
            for (int c = 0; c < 3; ++c)
                out.values[(static_cast<size_t>(y / block) * out.width + x / block) * 3 + c] += picture.pixel(x, y)[c];
    for (float& v : out.values) v /= static_cast<float>(block * block);
    return out;
}

// The level's texels interpolated bilinearly at picture point (u, v), as a
// texture lookup at that level does.
float sampleLevel(const Level& level, int block, double u, double v, int c) {
    const double x = u / block - 0.5, y = v / block - 0.5;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const double low = level.at(x0, y0, c) * (1 - fx) + level.at(x0 + 1, y0, c) * fx;
    const double high = level.at(x0, y0 + 1, c) * (1 - fx) + level.at(x0 + 1, y0 + 1, c) * fx;
    return static_cast<float>(low * (1 - fy) + high * fy);
}

// The vertical field of view that shows the wall of a picture `width`
// pixels wide, at the view's centre, with 2^level picture pixels to a window
// pixel.
double fovForLevel(int level, int width) {
    const double pixelsPerRadian = width / (2 * kPi);
    const double halfTan = (1 << level) * (kViewHeight / 2.0) / pixelsPerRadian;
    return 2.0 * std::atan(halfTan) * 180.0 / kPi;
}

struct View {
    double heading, pitch, fov;
};

// Draws the panorama into the corner of the back buffer with the camera the
// viewer sets up for `view`, and reads it back.
std::vector<Rgba> drawView(ZylinderPanorama& panorama, const View& view) {
    glViewport(0, 0, kViewWidth, kViewHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(view.fov, static_cast<double>(kViewWidth) / kViewHeight, panorama.radius * 0.05,
                   panorama.radius * 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(view.pitch, 1.0, 0.0, 0.0);
    glRotated(view.heading + 90.0, 0.0, 1.0, 0.0);
    glDisable(GL_BLEND);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    panorama.drawAll();
    glFinish();
    std::vector<Rgba> pixels(static_cast<size_t>(kViewWidth) * kViewHeight);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kViewWidth, kViewHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

// Whether picture coordinate `at` is further than `margin` from every
// multiple of `pitch` and from both ends of `extent`.
bool clearOfSeams(double at, int pitch, int extent, double margin) {
    if (at < margin || at > extent - margin) return false;
    const double into = std::fmod(at, pitch);
    return into > margin && pitch - into > margin;
}

// The 95th percentile of `differences` (none: 0).
double percentile95(std::vector<double> differences) {
    if (differences.empty()) return 0.0;
    std::sort(differences.begin(), differences.end());
    return differences[differences.size() * 95 / 100];
}

struct ModeCase {
    int borderMode;
    int tileSize;
};

std::string nameOf(const ModeCase& m) {
    return "border " + std::to_string(m.borderMode) + ", tile " + std::to_string(m.tileSize);
}

// The seams of a mode lie at multiples of its tile pitch.
int pitchOf(const ModeCase& m) { return m.borderMode == 1 ? m.tileSize - 2 : m.tileSize; }

class PanoramaLevels : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resetGlState();
    }
    void TearDown() override { resetGlState(); }

    // Every mode's view of `picture` at each level up to topLevel against the
    // reference, and the modes against each other, at pixels clear of every
    // mode's seams and read at that level. The seams are where textures
    // meet: the tiles' edges, or for small tiles their pages' edges.
    void expectModesMatchTheReference(const Image& picture, const std::vector<ModeCase>& modes, int topLevel) {
        const int kPictureWidth = picture.width;
        const int kPictureHeight = picture.height;
        // One level per view: the filter of a software renderer.
        TextureCaps caps = queryTextureCaps();
        caps.softwareRenderer = true;
        const ScopedTextureCaps driver(caps);
        std::vector<std::unique_ptr<ZylinderPanorama>> panoramas;
        std::vector<int> seamPitches;
        for (const ModeCase& m : modes) {
            panoramas.push_back(loadedPanorama(std::make_unique<Image>(picture), m.tileSize, m.borderMode, GL_LINEAR));
            ASSERT_NE(panoramas.back(), nullptr) << nameOf(m);
            seamPitches.push_back(pitchOf(m) * panoramas.back()->cellsPerPage);
        }
        for (int level = 0; level <= topLevel; ++level) {
            const int block = 1 << level;
            const Level reference = boxFiltered(picture, level);
            for (const double heading : {47.0, 161.0, 290.0}) {
                SCOPED_TRACE("level " + std::to_string(level) + ", heading " + std::to_string(heading));
                const View view{heading, 0.0, fovForLevel(level, kPictureWidth)};
                std::vector<std::vector<Rgba>> shots;
                for (auto& panorama : panoramas) shots.push_back(drawView(*panorama, view));
                std::vector<std::vector<double>> againstReference(modes.size());
                std::vector<std::vector<double>> againstFirst(modes.size());
                for (int py = 0; py + 1 < kViewHeight; ++py)
                    for (int px = 0; px + 1 < kViewWidth; ++px) {
                        const WallPoint here = wallPointSeen(heading, 0.0, view.fov, kViewWidth, kViewHeight, px, py,
                                                             kPictureWidth, kPictureHeight);
                        const WallPoint right = wallPointSeen(heading, 0.0, view.fov, kViewWidth, kViewHeight, px + 1,
                                                              py, kPictureWidth, kPictureHeight);
                        const WallPoint up = wallPointSeen(heading, 0.0, view.fov, kViewWidth, kViewHeight, px, py + 1,
                                                           kPictureWidth, kPictureHeight);
                        // Only where the view reads this level (the renderer
                        // takes the nearest one to the scale).
                        const double scale = std::max(std::abs(right.u - here.u), std::abs(up.v - here.v));
                        if (std::abs(std::log2(scale) - level) > 0.3) continue;
                        bool clear = true;
                        for (const int pitch : seamPitches)
                            clear = clear && clearOfSeams(here.u, pitch, kPictureWidth, 2.0 * block + 2) &&
                                    clearOfSeams(here.v, pitch, kPictureHeight, 2.0 * block + 2);
                        if (!clear) continue;
                        const size_t at = static_cast<size_t>(py) * kViewWidth + px;
                        for (size_t i = 0; i < modes.size(); ++i) {
                            const Rgba got = shots[i][at];
                            const Rgba first = shots[0][at];
                            const unsigned char gotC[3] = {got.r, got.g, got.b};
                            const unsigned char firstC[3] = {first.r, first.g, first.b};
                            double worst = 0.0, worstPair = 0.0;
                            for (int c = 0; c < 3; ++c) {
                                worst = std::max(worst,
                                                 double(std::abs(gotC[c] - sampleLevel(reference, block, here.u, here.v, c))));
                                worstPair = std::max(worstPair, std::abs(double(gotC[c]) - firstC[c]));
                            }
                            againstReference[i].push_back(worst);
                            againstFirst[i].push_back(worstPair);
                        }
                    }
                ASSERT_GT(againstReference[0].size(), 100u) << "too few pixels read at this level";
                for (size_t i = 0; i < modes.size(); ++i) {
                    EXPECT_LE(percentile95(againstReference[i]), 2.0) << nameOf(modes[i]) << " against the reference";
                    EXPECT_LE(percentile95(againstFirst[i]), 2.0) << nameOf(modes[i]) << " against " << nameOf(modes[0]);
                }
            }
        }
    }

};

// Levels 0 to 4: views minified up to 16 times.
TEST_F(PanoramaLevels, EveryBorderModeShowsTheBoxFilteredPictureAtEveryLevel) {
    expectModesMatchTheReference(*photographLike(4096, 1024), {{0, 256}, {1, 256}, {2, 256}}, 4);
}

// Small tiles share pages: their cells meet without a seam inside a page
// and show the same picture as large tiles at every level, in every mode.
TEST_F(PanoramaLevels, SmallTilesShowTheSamePictureInEveryBorderMode) {
    expectModesMatchTheReference(*photographLike(2048, 512),
                                 {{0, 256}, {0, 4}, {1, 4}, {2, 4}, {0, 8}, {1, 8}, {2, 8}, {1, 16}, {1, 64}}, 3);
}

}  // namespace
