// Draws the pictures Orbisk carries and ships, deterministically, from
// nothing but this file (and, for the about picture, the viewer's command
// table and mouse lines):
//
//   orbisk_make_pictures OUTDIR
//
// writes OUTDIR/TEST.JPG (the 1801 x 345 built-in panorama, a baseline
// JPEG) and OUTDIR/LOADING.TGA (the 256 x 64 loading picture, 32-bit TGA with
// alpha). The results are kept in resources/; the build embeds them and never
// draws them. Regenerate with: cmake --build BUILD --target orbisk_pictures
//
//   orbisk_make_pictures --icons OUTDIR
//
// writes the application icon at each size a desktop theme asks for,
// OUTDIR/orbisk-N.png (N x N RGBA, N = 16, 32, 48, 64, 128, 256). The build
// draws these itself, for installation.
//
//   orbisk_make_pictures --about VERSION FILE
//
// writes the about picture (512 x 320, 32-bit TGA with alpha) naming the
// program and VERSION and listing the keys of the viewer's command table
// (app/command_table.cpp) and the mouse lines (app/mouse_help.cpp), as
// --help prints them. The build draws it itself and embeds it, so it always
// names the version built and the keys it has.
//
// The panorama wraps around: column 0 faces north (heading 0), headings grow
// to the right, and every feature is periodic in x with the picture's width,
// so the left and right edges meet without a seam. Compass marks every 10
// degrees along the bottom show where the view points.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "app/command_table.h"
#include "app/mouse_help.h"

namespace {

// ---------------------------------------------------------------- colours

struct Rgb {
    double r, g, b;
};

Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb mix(Rgb a, Rgb b, double t) { return a * (1.0 - t) + b * t; }
double clamp01(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }
double smoothstep(double e0, double e1, double v) {
    const double t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}
unsigned char toByte(double v) { return static_cast<unsigned char>(std::lround(clamp01(v / 255.0) * 255.0)); }

// ---------------------------------------------------------------- noise

// Integer hash to [0, 1): the same numbers on every machine.
double lattice(std::uint32_t i, std::uint32_t j, std::uint32_t seed) {
    std::uint32_t h = i * 0x8da6b343u ^ j * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return (h & 0xffffffu) / 16777216.0;
}

double fade(double t) { return t * t * (3.0 - 2.0 * t); }

std::uint32_t wrapCell(long long i, int cells) {
    const long long m = i % cells;
    return static_cast<std::uint32_t>(m < 0 ? m + cells : m);
}

// Value noise with `cells` lattice cells across `period` pixels of x, so
// it repeats exactly with that period; y is not periodic. The lattice is
// square unless `yStretch` squeezes it vertically.
double noise2(double x, double y, double period, int cells, double yStretch, std::uint32_t seed) {
    const double u = x / period * cells;
    const double v = y / period * cells * yStretch;
    const double fu = std::floor(u), fv = std::floor(v);
    const double tu = fade(u - fu), tv = fade(v - fv);
    const std::uint32_t i0 = wrapCell(static_cast<long long>(fu), cells);
    const std::uint32_t i1 = wrapCell(static_cast<long long>(fu) + 1, cells);
    const auto j0 = static_cast<std::uint32_t>(static_cast<long long>(fv) + 100000);
    const std::uint32_t j1 = j0 + 1;
    const double a = lattice(i0, j0, seed) + (lattice(i1, j0, seed) - lattice(i0, j0, seed)) * tu;
    const double b = lattice(i0, j1, seed) + (lattice(i1, j1, seed) - lattice(i0, j1, seed)) * tu;
    return a + (b - a) * tv;
}

double noise1(double x, double period, int cells, std::uint32_t seed) {
    return noise2(x, 0.0, period, cells, 1.0, seed);
}

// Sum of octaves, each with twice the cells and half the weight; 0..1.
double fbm1(double x, double period, int cells, int octaves, std::uint32_t seed) {
    double sum = 0.0, weight = 0.5, total = 0.0;
    for (int o = 0; o < octaves; ++o, cells *= 2, weight *= 0.5) {
        sum += weight * noise1(x, period, cells, seed + static_cast<std::uint32_t>(o) * 101u);
        total += weight;
    }
    return sum / total;
}

double fbm2(double x, double y, double period, int cells, double yStretch, int octaves, std::uint32_t seed) {
    double sum = 0.0, weight = 0.5, total = 0.0;
    for (int o = 0; o < octaves; ++o, cells *= 2, weight *= 0.5) {
        sum += weight * noise2(x, y, period, cells, yStretch, seed + static_cast<std::uint32_t>(o) * 131u);
        total += weight;
    }
    return sum / total;
}

// Sharp crests: 1 on the ridge lines of the noise, falling off to both sides.
double ridged1(double x, double period, int cells, int octaves, std::uint32_t seed) {
    double sum = 0.0, weight = 0.5, total = 0.0;
    for (int o = 0; o < octaves; ++o, cells *= 2, weight *= 0.5) {
        const double n = noise1(x, period, cells, seed + static_cast<std::uint32_t>(o) * 977u);
        const double r = 1.0 - std::fabs(2.0 * n - 1.0);
        sum += weight * r * r;
        total += weight;
    }
    return sum / total;
}

// ---------------------------------------------------------------- lettering

// A 5 x 9 dot font (7 rows above the baseline, 2 below) with just the
// characters the pictures need; a text with any other stops the tool, so a
// new key in the about picture's list cannot go missing unseen.
struct Glyph {
    char c;
    std::array<const char*, 9> rows;
};

constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 9;
constexpr int kGlyphAdvance = 6;

const Glyph kFont[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### ", "     ", "     "}},
    {'1', {"  #  ", " ##  ", "# #  ", "  #  ", "  #  ", "  #  ", "#####", "     ", "     "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####", "     ", "     "}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### ", "     ", "     "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # ", "     ", "     "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### ", "     ", "     "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### ", "     ", "     "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   ", "     ", "     "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### ", "     ", "     "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  ", "     ", "     "}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #", "     ", "     "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####", "     ", "     "}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### ", "     ", "     "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # ", "     ", "     "}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### ", "     ", "     "}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####", "     ", "     "}},
    {'a', {"     ", "     ", " ### ", "    #", " ####", "#   #", " ####", "     ", "     "}},
    {'b', {"#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#### ", "     ", "     "}},
    {'d', {"    #", "    #", " ## #", "#  ##", "#   #", "#   #", " ####", "     ", "     "}},
    {'g', {"     ", "     ", " ####", "#   #", "#   #", " ####", "    #", "#   #", " ### "}},
    {'i', {"  #  ", "     ", " ##  ", "  #  ", "  #  ", "  #  ", " ### ", "     ", "     "}},
    {'k', {"#    ", "#    ", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "     ", "     "}},
    {'m', {"     ", "     ", "## # ", "# # #", "# # #", "# # #", "# # #", "     ", "     "}},
    {'n', {"     ", "     ", "# ## ", "##  #", "#   #", "#   #", "#   #", "     ", "     "}},
    {'o', {"     ", "     ", " ### ", "#   #", "#   #", "#   #", " ### ", "     ", "     "}},
    {'p', {"     ", "     ", "#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'r', {"     ", "     ", "# ## ", "##  #", "#    ", "#    ", "#    ", "     ", "     "}},
    {'s', {"     ", "     ", " ####", "#    ", " ### ", "    #", "#### ", "     ", "     "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #", "     ", "     "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### ", "     ", "     "}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    ", "     ", "     "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    ", "     ", "     "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### ", "     ", "     "}},
    {'c', {"     ", "     ", " ####", "#    ", "#    ", "#    ", " ####", "     ", "     "}},
    {'e', {"     ", "     ", " ### ", "#   #", "#####", "#    ", " ####", "     ", "     "}},
    {'f', {"  ## ", " #   ", " #   ", "#### ", " #   ", " #   ", " #   ", "     ", "     "}},
    {'h', {"#    ", "#    ", "# ## ", "##  #", "#   #", "#   #", "#   #", "     ", "     "}},
    {'j', {"   # ", "     ", "  ## ", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'l', {" ##  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### ", "     ", "     "}},
    {'q', {"     ", "     ", " ####", "#   #", "#   #", " ####", "    #", "    #", "    #"}},
    {'t', {" #   ", " #   ", "#### ", " #   ", " #   ", " #  #", "  ## ", "     ", "     "}},
    {'u', {"     ", "     ", "#   #", "#   #", "#   #", "#  ##", " ## #", "     ", "     "}},
    {'v', {"     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  ", "     ", "     "}},
    {'w', {"     ", "     ", "#   #", "#   #", "# # #", "# # #", " # # ", "     ", "     "}},
    {'x', {"     ", "     ", "#   #", " # # ", "  #  ", " # # ", "#   #", "     ", "     "}},
    {'y', {"     ", "     ", "#   #", "#   #", "#   #", " ####", "    #", "#   #", " ### "}},
    {'z', {"     ", "     ", "#####", "   # ", "  #  ", " #   ", "#####", "     ", "     "}},
    {',', {"     ", "     ", "     ", "     ", "     ", "  ## ", "  ## ", "   # ", "  #  "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     ", "     ", "     "}},
    {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     ", "     ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     ", "     ", "     "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  ", "     ", "     "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # ", "     ", "     "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   ", "     ", "     "}},
    {'[', {" ### ", " #   ", " #   ", " #   ", " #   ", " #   ", " ### ", "     ", "     "}},
    {']', {" ### ", "   # ", "   # ", "   # ", "   # ", "   # ", " ### ", "     ", "     "}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### ", "     ", "     "}},
    {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####", "     ", "     "}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #", "     ", "     "}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### ", "     ", "     "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #", "     ", "     "}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  ", "     ", "     "}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     ", "     ", "     "}},
};

const Glyph& glyphFor(char c) {
    for (const Glyph& g : kFont)
        if (g.c == c) return g;
    std::fprintf(stderr, "make_pictures: no glyph for '%c'\n", c);
    std::exit(2);
}

bool dotAt(const Glyph& g, int column, int row) {
    return column >= 0 && column < kGlyphColumns && row >= 0 && row < kGlyphRows && g.rows[row][column] == '#';
}

// Width in pixels of `text` drawn with dots `scale` pixels apart.
double textWidth(const std::string& text, double scale) {
    return text.empty() ? 0.0 : (static_cast<double>(text.size()) * kGlyphAdvance - 1.0) * scale;
}

// A coverage mask drawn at kSub x kSub samples per pixel, for antialiased
// strokes; optionally wrapping around in x.
class Mask {
public:
    static constexpr int kSub = 4;

    Mask(int width, int height, bool wrapX) : width_(width), height_(height), wrapX_(wrapX),
        samples_(static_cast<size_t>(width) * kSub * static_cast<size_t>(height) * kSub, 0) {}

    // Sets every sample within `radius` pixels of the segment (x0,y0)-(x1,y1).
    void capsule(double x0, double y0, double x1, double y1, double radius) {
        const double dx = x1 - x0, dy = y1 - y0;
        const double length2 = dx * dx + dy * dy;
        const long sx0 = static_cast<long>(std::floor((std::min(x0, x1) - radius) * kSub));
        const long sx1 = static_cast<long>(std::ceil((std::max(x0, x1) + radius) * kSub));
        const long sy0 = std::max(0L, static_cast<long>(std::floor((std::min(y0, y1) - radius) * kSub)));
        const long sy1 = std::min(static_cast<long>(height_) * kSub - 1,
                                  static_cast<long>(std::ceil((std::max(y0, y1) + radius) * kSub)));
        const long across = static_cast<long>(width_) * kSub;
        for (long sy = sy0; sy <= sy1; ++sy) {
            for (long sx = sx0; sx <= sx1; ++sx) {
                long column = sx;
                if (wrapX_) column = ((sx % across) + across) % across;
                else if (sx < 0 || sx >= across) continue;
                const double px = (sx + 0.5) / kSub, py = (sy + 0.5) / kSub;
                double t = length2 > 0.0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0.0;
                t = clamp01(t);
                const double ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
                if (ex * ex + ey * ey <= radius * radius)
                    samples_[static_cast<size_t>(sy) * static_cast<size_t>(across) + static_cast<size_t>(column)] = 1;
            }
        }
    }

    // Draws `text` with its top-left corner at (left, top), dots `scale`
    // pixels apart joined into strokes `weight` dots wide (plus `grow` pixels
    // on each side, for outlines).
    void text(const std::string& text, double left, double top, double scale, double weight, double grow = 0.0) {
        const double radius = 0.5 * weight * scale + grow;
        for (size_t i = 0; i < text.size(); ++i) {
            const Glyph& g = glyphFor(text[i]);
            const double gx = left + static_cast<double>(i) * kGlyphAdvance * scale;
            auto centre = [&](int column, int row, double& x, double& y) {
                x = gx + (column + 0.5) * scale;
                y = top + (row + 0.5) * scale;
            };
            for (int row = 0; row < kGlyphRows; ++row) {
                for (int column = 0; column < kGlyphColumns; ++column) {
                    if (!dotAt(g, column, row)) continue;
                    double x0, y0, x1, y1;
                    centre(column, row, x0, y0);
                    capsule(x0, y0, x0, y0, radius);
                    // Neighbouring dots become one stroke; diagonal steps are
                    // joined only where no square corner already joins them.
                    const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
                    for (const auto& s : steps) {
                        if (!dotAt(g, column + s[0], row + s[1])) continue;
                        if (s[0] != 0 && s[1] != 0 &&
                            (dotAt(g, column + s[0], row) || dotAt(g, column, row + s[1])))
                            continue;
                        centre(column + s[0], row + s[1], x1, y1);
                        capsule(x0, y0, x1, y1, radius);
                    }
                }
            }
        }
    }

    // Share of pixel (x, y) that is covered, 0..1.
    double coverage(int x, int y) const {
        const size_t across = static_cast<size_t>(width_) * kSub;
        int count = 0;
        for (int j = 0; j < kSub; ++j)
            for (int i = 0; i < kSub; ++i)
                count += samples_[(static_cast<size_t>(y) * kSub + j) * across + static_cast<size_t>(x) * kSub + i];
        return count / static_cast<double>(kSub * kSub);
    }

private:
    int width_, height_;
    bool wrapX_;
    std::vector<unsigned char> samples_;
};

// ---------------------------------------------------------------- the panorama

constexpr int kPanoramaWidth = 1801;
constexpr int kPanoramaHeight = 345;
constexpr double kPeriod = kPanoramaWidth;
constexpr double kWaterLine = 222.0;    // far shore: where hills meet the lake
constexpr double kCompassTop = 304.0;   // top of the darkened compass band
constexpr double kSunX = 160.0 / 360.0 * kPeriod;
constexpr double kSunY = 92.0;

// Horizontal distance from x to `to` the short way round the cylinder.
double wrappedDistance(double x, double to) {
    const double d = std::fmod(std::fabs(x - to), kPeriod);
    return std::min(d, kPeriod - d);
}

double mountainTop(double x) {
    const double crest = ridged1(x, kPeriod, 6, 5, 11u);
    const double massif = fbm1(x, kPeriod, 3, 2, 17u);
    return kWaterLine - (16.0 + 150.0 * crest * (0.35 + 0.65 * smoothstep(0.15, 0.8, massif)));
}

double hillTop(double x) {
    const double h = fbm1(x, kPeriod, 10, 5, 23u);
    return kWaterLine - 1.0 - 34.0 * smoothstep(0.42, 0.8, h);
}

double shoreLine(double x) { return 288.0 + 14.0 * fbm1(x, kPeriod, 11, 3, 31u); }

Rgb sky(double x, double y) {
    const double t = clamp01(y / kWaterLine);
    Rgb c = mix(Rgb{24, 58, 128}, Rgb{150, 190, 226}, std::pow(t, 1.4));
    c = mix(c, Rgb{226, 218, 200}, smoothstep(0.72, 1.0, t) * 0.6);
    // The sun's glow, then its disk.
    const double dx = wrappedDistance(x, kSunX), dy = y - kSunY;
    const double d2 = dx * dx + dy * dy * 2.0;
    c = c + Rgb{120, 96, 60} * (0.55 * std::exp(-d2 / (2.0 * 140.0 * 140.0)));
    c = c + Rgb{60, 50, 30} * std::exp(-d2 / (2.0 * 28.0 * 28.0));
    // Drifting clouds, thinning towards the zenith and the horizon.
    const double n = fbm2(x, y, kPeriod, 10, 3.2, 5, 41u);
    const double cloud = smoothstep(0.47, 0.70, n) * smoothstep(0.05, 0.3, t) * (1.0 - smoothstep(0.8, 0.98, t));
    const double lit = 0.86 + 0.14 * std::exp(-dx * dx / (2.0 * 260.0 * 260.0));
    const Rgb cloudColour = mix(Rgb{168, 174, 190}, Rgb{252, 246, 236}, clamp01((n - 0.5) * 3.0)) * lit;
    c = mix(c, cloudColour, cloud * 0.85);
    if (dx * dx + dy * dy < 11.0 * 11.0) c = Rgb{255, 250, 228};
    return c;
}

Rgb mountain(double x, double y, double top) {
    const double height = kWaterLine - y;
    // Relief: the slope of a rough field across x, stronger on the flank
    // that faces the sun (which stands at kSunX).
    const double slope = mountainTop(x + 1.5) - mountainTop(x - 1.5);
    const double towardsSun = std::sin((x - kSunX) / kPeriod * 2.0 * 3.14159265358979323846);
    const double flank = std::tanh(slope * 0.3) * (towardsSun >= 0.0 ? 1.0 : -1.0);
    const double rough = fbm2(x + 1.0, y, kPeriod, 90, 0.6, 4, 53u) - fbm2(x - 1.0, y, kPeriod, 90, 0.6, 4, 53u);
    const double light = clamp01(0.62 + 0.22 * flank + 2.2 * rough);
    const double grain = fbm2(x, y, kPeriod, 400, 1.0, 2, 57u);
    Rgb c = mix(Rgb{70, 74, 92}, Rgb{136, 132, 138}, light) * (0.9 + 0.2 * grain);
    // Snow on the high ground, patchy at its lower edge.
    const double snowLine = 74.0 + 24.0 * fbm1(x, kPeriod, 40, 3, 59u) - 18.0 * (grain - 0.5) - 12.0 * rough * 10.0;
    const double snow = smoothstep(snowLine - 3.0, snowLine + 3.0, height) * smoothstep(-0.5, 1.0, y - top);
    c = mix(c, Rgb{226, 232, 246} * (0.78 + 0.3 * light), snow);
    // Distance haze, thicker towards the foot.
    return mix(c, Rgb{168, 190, 214}, 0.22 + 0.18 * clamp01(1.0 - height / 60.0));
}

Rgb hill(double x, double y, double top) {
    const double trees = fbm2(x, y, kPeriod, 900, 0.8, 2, 67u);
    const double depth = clamp01((y - top) / 30.0);
    Rgb c = mix(Rgb{74, 112, 60}, Rgb{26, 54, 34}, clamp01(depth * 0.5 + smoothstep(0.35, 0.75, trees) * 0.6));
    return mix(c, Rgb{150, 176, 196}, 0.12);
}

// Everything above the water line at (x, y).
Rgb landscape(double x, double y) {
    const double hTop = hillTop(x);
    if (y >= hTop) return hill(x, y, hTop);
    const double mTop = mountainTop(x);
    if (y >= mTop) return mountain(x, y, mTop);
    return sky(x, y);
}

Rgb lake(double x, double y) {
    const double below = y - kWaterLine;  // 0 at the far shore
    // The mirror image, broken up by ripples that grow towards the viewer.
    const double wave = noise2(x, y * 3.0, kPeriod, 300, 0.35, 71u) - 0.5;
    const double ripple = wave * (1.0 + below * 0.12);
    const Rgb mirrored = landscape(x + ripple * 6.0, kWaterLine - below - ripple * 1.5);
    const double depth = clamp01(below / 70.0);
    Rgb c = mix(mirrored * 0.78, Rgb{26, 58, 84}, 0.25 + 0.35 * depth);
    // Glitter under the sun.
    const double dx = wrappedDistance(x, kSunX);
    const double glitter = smoothstep(0.72, 0.95, noise2(x, y * 2.0, kPeriod, 900, 1.0, 73u)) *
                           std::exp(-dx * dx / (2.0 * 45.0 * 45.0));
    return c + Rgb{150, 140, 110} * glitter;
}

Rgb meadow(double x, double y, double shore) {
    const double into = y - shore;
    if (into < 2.5) return Rgb{188, 172, 128};  // a strip of sand
    const double grass = fbm2(x, y, kPeriod, 1200, 0.5, 2, 79u);
    const double patch = fbm2(x, y, kPeriod, 60, 1.0, 3, 83u);
    Rgb c = mix(Rgb{104, 140, 60}, Rgb{58, 96, 40}, clamp01(into / 60.0) * 0.6 + patch * 0.4);
    return c * (0.8 + 0.4 * grass);
}

Rgb scene(double x, double y) {
    const double shore = shoreLine(x);
    if (y >= shore) return meadow(x, y, shore);
    if (y >= kWaterLine) return lake(x, y);
    return landscape(x, y);
}

// Column of the heading `degrees` (0 north, 90 east, clockwise).
double columnOf(double degrees) { return degrees / 360.0 * kPeriod; }

std::vector<unsigned char> drawPanorama() {
    const int w = kPanoramaWidth, h = kPanoramaHeight;
    // Ticks and labels of the compass, drawn around the cylinder.
    Mask ticks(w, h, true), major(w, h, true), numbers(w, h, true), letters(w, h, true), outline(w, h, true);
    for (int d = 0; d < 360; d += 5) {
        const double x = columnOf(d);
        const double length = d % 90 == 0 ? 14.0 : d % 30 == 0 ? 10.0 : d % 10 == 0 ? 7.0 : 3.5;
        (d % 90 == 0 ? major : ticks).capsule(x, kCompassTop + 1.0, x, kCompassTop + length, d % 10 == 0 ? 0.9 : 0.6);
        if (d % 10 != 0) continue;
        static const char* const kCardinal[] = {"N", "E", "S", "W"};
        if (d % 90 == 0) {
            const std::string label = kCardinal[d / 90];
            const double scale = 3.0;
            letters.text(label, x - textWidth(label, scale) / 2.0, 317.0, scale, 1.15);
            outline.text(label, x - textWidth(label, scale) / 2.0, 317.0, scale, 1.15, 1.4);
        } else {
            const std::string label = std::to_string(d);
            const double scale = 2.0;
            numbers.text(label, x - textWidth(label, scale) / 2.0, 322.0, scale, 1.1);
        }
    }
    for (double x = 0.0; x < kPeriod; x += 8.0) ticks.capsule(x, kCompassTop + 0.5, x + 8.0, kCompassTop + 0.5, 0.5);

    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    constexpr int kSamples = 3;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb sum{0, 0, 0};
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i)
                    sum = sum + scene(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples);
            Rgb c = sum * (1.0 / (kSamples * kSamples));
            if (y >= kCompassTop) c = c * 0.42;
            c = mix(c, Rgb{236, 238, 240}, ticks.coverage(x, y) + numbers.coverage(x, y));
            c = mix(c, Rgb{12, 12, 16}, outline.coverage(x, y) * 0.8);
            c = mix(c, Rgb{255, 196, 48}, std::max(major.coverage(x, y), letters.coverage(x, y)));
            unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
        }
    }
    return rgb;
}

bool writeJpeg(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);  // baseline, 4:2:0
    jpeg_set_quality(&cinfo, 88, TRUE);
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(cinfo.next_scanline) * width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

// ---------------------------------------------------------------- the loading picture

constexpr int kLoadingWidth = 256;
constexpr int kLoadingHeight = 64;

// Straight (not premultiplied) RGBA, top row first.
std::vector<unsigned char> drawLoading() {
    const int w = kLoadingWidth, h = kLoadingHeight;
    Mask title(w, h, false), titleEdge(w, h, false), message(w, h, false), messageEdge(w, h, false);
    const std::string name = "Orbisk", waiting = "Loading panorama...";
    const double titleScale = 4.0, messageScale = 2.0;
    const double titleLeft = (w - textWidth(name, titleScale)) / 2.0;
    const double messageLeft = (w - textWidth(waiting, messageScale)) / 2.0;
    title.text(name, titleLeft, 3.0, titleScale, 1.1);
    titleEdge.text(name, titleLeft, 3.0, titleScale, 1.1, 1.6);
    message.text(waiting, messageLeft, 40.0, messageScale, 1.0);
    messageEdge.text(waiting, messageLeft, 40.0, messageScale, 1.0, 1.2);

    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Title in a warm gradient, message in pale grey, both on a soft
            // dark rim so they read on any background.
            const double t = title.coverage(x, y), m = message.coverage(x, y);
            const double ink = std::max(t, m);
            const double rim = std::max(titleEdge.coverage(x, y), messageEdge.coverage(x, y)) * 0.7;
            const Rgb titleColour = mix(Rgb{255, 244, 214}, Rgb{240, 160, 48}, clamp01((y - 3.0) / 28.0));
            const Rgb inkColour = t >= m ? titleColour : Rgb{214, 222, 232};
            const double alpha = ink + rim * (1.0 - ink);
            Rgb c{0, 0, 0};
            if (alpha > 0.0) c = (inkColour * ink + Rgb{10, 14, 24} * (rim * (1.0 - ink))) * (1.0 / alpha);
            unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
            p[3] = toByte(alpha * 255.0);
        }
    }
    return rgba;
}

void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8 & 0xff);
}

// Uncompressed 32-bit TGA (type 2), bottom row first (descriptor 8: origin
// bottom left, 8 alpha bits), with a TGA 2.0 trailer.
bool writeTga(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height) {
    std::string out;
    out += '\0';  // no image ID
    out += '\0';  // no colour map
    out += '\2';  // uncompressed true colour
    out.append(5, '\0');  // colour-map fields
    put16(out, 0);        // x origin
    put16(out, 0);        // y origin
    put16(out, static_cast<unsigned>(width));
    put16(out, static_cast<unsigned>(height));
    out += static_cast<char>(32);
    out += static_cast<char>(8);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            out += static_cast<char>(p[2]);
            out += static_cast<char>(p[1]);
            out += static_cast<char>(p[0]);
            out += static_cast<char>(p[3]);
        }
    }
    out.append(8, '\0');  // no extension area, no developer directory
    out += "TRUEVISION-XFILE.";
    out += '\0';
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

// ---------------------------------------------------------------- the about picture

constexpr int kAboutWidth = 512;
constexpr int kAboutHeight = 320;

// Share of pixel (x, y) inside the rounded rectangle from (left, top) to
// (right, bottom) with corners of `radius`, sampled 4 x 4 times.
double roundedRectCoverage(int x, int y, double left, double top, double right, double bottom, double radius) {
    int inside = 0;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const double px = x + (i + 0.5) / 4.0, py = y + (j + 0.5) / 4.0;
            const double qx = std::max({left + radius - px, px - (right - radius), 0.0});
            const double qy = std::max({top + radius - py, py - (bottom - radius), 0.0});
            if (px >= left && px <= right && py >= top && py <= bottom && qx * qx + qy * qy <= radius * radius)
                ++inside;
        }
    }
    return inside / 16.0;
}

// One line of the about picture's list: what the user does, and what it does.
struct AboutLine {
    std::string input;
    std::string action;
};

// The keys of the viewer's command table and the mouse lines, as --help
// lists them.
std::vector<AboutLine> aboutLines() {
    std::vector<AboutLine> lines;
    for (int i = 0; i < kCommandCount; ++i) lines.push_back({keyNames(kCommands[i]), kCommands[i].help});
    for (int i = 0; i < kMouseHelpCount; ++i) lines.push_back({kMouseHelp[i].input, kMouseHelp[i].action});
    return lines;
}

// The about picture: the program's name and version, what it does, and the
// keys and the mouse in brief (`lines`), in light lettering on a dark
// translucent panel. Straight RGBA, top row first.
std::vector<unsigned char> drawAbout(const std::string& version, const std::vector<AboutLine>& lines) {
    const int w = kAboutWidth, h = kAboutHeight;
    Mask title(w, h, false), versionText(w, h, false), inputs(w, h, false), actions(w, h, false), rule(w, h, false);
    const std::string name = "Orbisk";
    const double left = 24.0, titleTop = 14.0, titleScale = 3.0;
    title.text(name, left, titleTop, titleScale, 1.1);
    // The version stands on the title's baseline.
    const double versionScale = 2.0;
    versionText.text(version, left + textWidth(name, titleScale) + 12.0, titleTop + 7.0 * (titleScale - versionScale),
                     versionScale, 1.0);
    actions.text("Look around in a panorama photograph: a cylinder or a photo sphere.", left, 46.0, 1.0, 1.0);
    rule.capsule(20.0, 62.5, w - 20.0, 62.5, 0.5);
    // The inputs and the actions in two columns, the actions lined up after
    // the longest input.
    size_t inputColumns = 0, actionColumns = 0;
    for (const AboutLine& line : lines) {
        inputColumns = std::max(inputColumns, line.input.size());
        actionColumns = std::max(actionColumns, line.action.size());
    }
    const double actionLeft = left + (static_cast<double>(inputColumns) + 2.0) * kGlyphAdvance;
    // The lines close up (down to the glyphs' own height and a little) when
    // the list grows, before the picture has to.
    const double listTop = 70.0;
    const double lineStep = std::min(11.0, (h - 12.0 - listTop) / static_cast<double>(std::max<size_t>(lines.size(), 1)));
    const double tightestStep = 9.0;
    if (actionLeft + static_cast<double>(actionColumns) * kGlyphAdvance > w - 20.0 ||
        lineStep < tightestStep) {
        std::fprintf(stderr, "make_pictures: the key list does not fit the about picture\n");
        std::exit(2);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const double top = listTop + lineStep * static_cast<double>(i);
        inputs.text(lines[i].input, left, top, 1.0, 1.0);
        actions.text(lines[i].action, actionLeft, top, 1.0, 1.0);
    }

    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A dark panel with a light edge, translucent so the panorama
            // shows faintly behind it.
            const double outer = roundedRectCoverage(x, y, 4.0, 4.0, w - 4.0, h - 4.0, 14.0);
            const double inner = roundedRectCoverage(x, y, 5.5, 5.5, w - 5.5, h - 5.5, 12.5);
            Rgb c = mix(Rgb{120, 140, 170}, Rgb{14, 18, 30}, outer > 0.0 ? inner / outer : 0.0);
            double alpha = (outer - inner) * 0.95 + inner * 0.86;
            const Rgb titleColour = mix(Rgb{255, 244, 214}, Rgb{240, 160, 48}, clamp01((y - titleTop) / 21.0));
            const struct {
                const Mask& mask;
                Rgb colour;
            } layers[] = {{rule, Rgb{90, 104, 130}},     {title, titleColour},          {versionText, Rgb{214, 222, 232}},
                          {inputs, Rgb{255, 206, 120}}, {actions, Rgb{214, 222, 232}}};
            for (const auto& layer : layers) {
                const double k = layer.mask.coverage(x, y);
                if (k <= 0.0) continue;
                c = alpha > 0.0 ? mix(c, layer.colour, k) : layer.colour;
                alpha = alpha + k * (1.0 - alpha);
            }
            unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
            p[3] = toByte(alpha * 255.0);
        }
    }
    return rgba;
}

// ---------------------------------------------------------------- the icon

// The sizes of the hicolor theme's fixed-size folders the icon goes into.
constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// The drawing is laid out on a 64-unit square and scaled to the size asked for.
constexpr double kIconDesignSize = 64.0;

// A rounded tile with a small panorama (sky, sun, mountains, lake) and a
// ring around it: the view all the way round. `n` x `n` RGBA pixels.
std::vector<unsigned char> drawIcon(int n) {
    // Small icons take more samples per pixel, so thin lines stay smooth.
    const int sub = n <= 32 ? 8 : 4;
    const double unit = kIconDesignSize / n;
    std::vector<unsigned char> rgba(static_cast<size_t>(n) * n * 4, 0);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            Rgb sum{0, 0, 0};
            double cover = 0.0;
            for (int j = 0; j < sub; ++j) {
                for (int i = 0; i < sub; ++i) {
                    const double px = (x + (i + 0.5) / sub) * unit, py = (y + (j + 0.5) / sub) * unit;
                    // Rounded square, corner radius 13, 2 pixels in from the edge.
                    const double qx = std::max(std::fabs(px - 32.0) - 17.0, 0.0);
                    const double qy = std::max(std::fabs(py - 32.0) - 17.0, 0.0);
                    if (qx * qx + qy * qy > 13.0 * 13.0) continue;
                    Rgb c;
                    // Three peaks over a lake.
                    double ridge = 44.0;
                    const double peaks[3][2] = {{22.0, 22.0}, {39.0, 16.0}, {52.0, 11.0}};
                    for (const auto& peak : peaks) ridge = std::min(ridge, 44.0 - (peak[1] - std::fabs(px - peak[0]) * 1.15));
                    if (py < ridge) {
                        c = mix(Rgb{28, 64, 140}, Rgb{170, 204, 232}, clamp01(py / 40.0));
                        const double sx = px - 44.0, sy = py - 15.0;
                        if (sx * sx + sy * sy < 5.0 * 5.0) c = Rgb{255, 236, 170};
                    } else if (py < 44.0) {
                        const double shade = px < 22.0 ? 0.85 : 1.0;
                        c = (py < 29.0 ? Rgb{240, 244, 250} : Rgb{92, 100, 124}) * shade;
                    } else {
                        c = mix(Rgb{40, 86, 118}, Rgb{18, 40, 66}, clamp01((py - 44.0) / 18.0));
                    }
                    // The ring: an ellipse round the middle, seen from a little above.
                    const double ex = (px - 32.0) / 25.0, ey = (py - 44.0) / 8.0;
                    const double ring = std::fabs(std::sqrt(ex * ex + ey * ey) - 1.0);
                    if (ring < 0.09) c = Rgb{255, 196, 48};
                    sum = sum + c;
                    cover += 1.0;
                }
            }
            unsigned char* p = &rgba[(static_cast<size_t>(y) * n + x) * 4];
            if (cover == 0.0) continue;
            const Rgb c = sum * (1.0 / cover);
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
            p[3] = toByte(cover / (sub * sub) * 255.0);
        }
    }
    return rgba;
}

std::uint32_t crc32(const unsigned char* data, size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32be(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xff);
}

void pngChunk(std::string& out, const char* type, const std::string& body) {
    put32be(out, static_cast<std::uint32_t>(body.size()));
    const std::string typed = std::string(type, 4) + body;
    out += typed;
    put32be(out, crc32(reinterpret_cast<const unsigned char*>(typed.data()), typed.size()));
}

// RGBA PNG whose zlib stream holds the rows in stored (uncompressed)
// deflate blocks: small code, and any PNG reader takes it.
bool writePng(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // filter: none
        raw.append(reinterpret_cast<const char*>(&rgba[static_cast<size_t>(y) * width * 4]), static_cast<size_t>(width) * 4);
    }
    std::string zlib = "\x78\x01";
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t len = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + len >= raw.size();
        zlib += static_cast<char>(last ? 1 : 0);
        put16(zlib, static_cast<unsigned>(len));
        put16(zlib, static_cast<unsigned>(~len & 0xffff));
        zlib.append(raw, at, len);
        if (last) break;
    }
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521u;
        b = (b + a) % 65521u;
    }
    put32be(zlib, b << 16 | a);

    std::string header;
    put32be(header, static_cast<std::uint32_t>(width));
    put32be(header, static_cast<std::uint32_t>(height));
    header += '\x08';  // 8 bits per sample
    header += '\x06';  // RGBA
    header.append(3, '\0');  // deflate, adaptive filtering, no interlace
    std::string out = "\x89PNG\r\n\x1a\n";
    pngChunk(out, "IHDR", header);
    pngChunk(out, "IDAT", zlib);
    pngChunk(out, "IEND", "");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--about") == 0) {
        if (!writeTga(argv[3], drawAbout(argv[2], aboutLines()), kAboutWidth, kAboutHeight)) {
            std::fprintf(stderr, "make_pictures: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    const bool icons = argc == 3 && std::strcmp(argv[1], "--icons") == 0;
    if (argc != 2 && !icons) {
        std::fprintf(stderr, "usage: %s [--icons] OUTDIR | --about VERSION FILE\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[argc - 1];
    bool ok = true;
    if (icons) {
        for (int size : kIconSizes)
            ok = writePng(dir + "/orbisk-" + std::to_string(size) + ".png", drawIcon(size), size, size) && ok;
    } else {
        ok = writeJpeg(dir + "/TEST.JPG", drawPanorama(), kPanoramaWidth, kPanoramaHeight) && ok;
        ok = writeTga(dir + "/LOADING.TGA", drawLoading(), kLoadingWidth, kLoadingHeight) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "make_pictures: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
