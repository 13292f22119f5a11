/*
 * Computes each pixel of a panorama from hashed value noise and hands the rows one at a time to a
 * JPEG writer. A hash gives a pseudo-random value per lattice point, which valueNoise blends
 * smoothly and wraps across, and fractal stacks into octaves. Scene works out two ridge heights
 * per column in its constructor. shade then compares each pixel's height with those ridges to
 * choose sky, rock or meadow. Fixed seeds make every pixel depend only on its coordinates and the
 * picture size.
 */
#include "bench/synthetic_panorama.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/support/rgb_jpeg_file.h"

namespace {

// Mixes the coordinates and seed by multiplying and xor-shifting in unsigned 32-bit arithmetic,
// where wrap-around is defined, so negative coordinates hash too.
uint32_t hash2(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// A value in 0..1 per lattice point, blended smoothly in between. The
// lattice repeats every `period` cells across, so the picture's left and
// right edges meet as a panorama's do.
float valueNoise(float x, float y, int period, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = x - fx, ty = y - fy;
    // Smoothstep weights: 0 at t=0, 1 at t=1 and flat at both ends, so the blend has no creases on
    // lattice lines; t=0.5 gives 0.25·2=0.5.
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    auto at = [&](int cx, int cy) {
        // The double modulo keeps negative cells in range, e.g. cx=-1 with period 8 gives
        // ((-1)+8)%8=7; rows never wrap.
        const int wrapped = period > 0 ? ((cx % period) + period) % period : cx;
        // The low 16 bits divided by 65535 give a value from 0 to 1 inclusive.
        return static_cast<float>(hash2(wrapped, cy, seed) & 0xffffu) / 65535.0f;
    };
    const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Fractal noise: `octaves` layers, each twice as fine and half as strong.
float fractal(float x, float y, int period, int octaves, uint32_t seed) {
    // Each octave doubles both coordinates and period, so its wrap falls at the same picture
    // column. Dividing by the summed amplitudes keeps the result in 0..1; two octaves, for
    // instance, sum 0.5+0.25=0.75.
    float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * valueNoise(x, y, period, seed + static_cast<uint32_t>(o));
        total += amplitude;
        x *= 2.0f;
        y *= 2.0f;
        period *= 2;
        amplitude *= 0.5f;
    }
    return sum / total;
}

unsigned char clampByte(float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f)); }

struct Scene {
    int width;
    int height;
    int cellsAround;              // noise cells across the whole picture
    std::vector<float> farRidge;  // per column, 0 (bottom) .. 1 (top)
    std::vector<float> nearRidge;

    // At least 8 cells across; otherwise one per 64 pixels, e.g. width 4096 gives 64, width 256
    // gives 8.
    Scene(int w, int h) : width(w), height(h), cellsAround(std::max(8, w / 64)), farRidge(w), nearRidge(w) {
        for (int x = 0; x < w; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(w) * static_cast<float>(cellsAround);
            // The far ridge lies between 0.45 and 0.70 of the height and the near ridge between
            // 0.25 and 0.47. With 64 cells, u/4 runs up to 16, which is the far ridge's period.
            farRidge[x] = 0.45f + 0.25f * fractal(u / 4.0f, 0.5f, cellsAround / 4, 6, 11u);
            nearRidge[x] = 0.25f + 0.22f * fractal(u / 2.0f, 3.5f, cellsAround / 2, 7, 23u);
        }
    }

    // The colour of pixel (x, y), y counted from the top.
    void shade(int x, int y, unsigned char* rgb) const {
        // The top row gives 1, and the bottom row gives 1/height rather than 0.
        const float v = 1.0f - static_cast<float>(y) / static_cast<float>(height);  // 0 bottom .. 1 top
        // Noise coordinates in cells, square pixels, so detail has the same
        // size across and up.
        const float scale = static_cast<float>(cellsAround) / static_cast<float>(width);
        const float u = static_cast<float>(x) * scale;
        const float w = static_cast<float>(y) * scale;
        // Grain from -8 to 7, taken from the hash's low four bits.
        const float grain = static_cast<float>(static_cast<int>(hash2(x, y, 97u) & 15u) - 8);
        float r, g, b;
        if (v > farRidge[x]) {
            // Only noise above 0.45 forms cloud: 0.45 gives 0, and about 0.9 gives 1, the most the
            // blend towards white takes.
            const float cloud = std::max(0.0f, fractal(u, w * 2.0f, cellsAround, 5, 41u) - 0.45f) * 2.2f;
            r = 90.0f + 90.0f * v;
            g = 140.0f + 70.0f * v;
            b = 230.0f;
            r += (245.0f - r) * std::min(cloud, 1.0f);
            g += (245.0f - g) * std::min(cloud, 1.0f);
            b += (250.0f - b) * std::min(cloud, 1.0f);
            // Sensor noise shows more in one channel than the others.
            if (grain > 0)
                r += grain * 0.25f;
            else
                b += grain * 0.25f;
        } else if (v > nearRidge[x]) {
            const float rock = fractal(u * 4.0f, w * 4.0f, cellsAround * 4, 6, 59u);
            // Haze rises from 0 at the near ridge towards 1 at the far ridge; the 0.01 floor keeps
            // the divisor positive where the ridges meet or cross.
            const float haze = (v - nearRidge[x]) / std::max(0.01f, farRidge[x] - nearRidge[x]);
            r = 95.0f + 80.0f * rock + 40.0f * haze;
            g = 100.0f + 70.0f * rock + 45.0f * haze;
            b = 115.0f + 60.0f * rock + 60.0f * haze;
        } else {
            const float meadow = fractal(u * 8.0f, w * 8.0f, cellsAround * 8, 6, 73u);
            const float patch = fractal(u, w, cellsAround, 3, 89u);
            r = 60.0f + 70.0f * meadow + 50.0f * patch;
            g = 95.0f + 90.0f * meadow + 20.0f * patch;
            b = 35.0f + 30.0f * meadow;
        }
        // Grain goes onto every channel; clampByte then keeps each one between 0 and 255 and
        // truncates it.
        rgb[0] = clampByte(r + grain);
        rgb[1] = clampByte(g + grain);
        rgb[2] = clampByte(b + grain);
    }
};

}  // namespace

bool writeSyntheticPanorama(const char* path, int width, int height, int quality, bool progressive, int restartRows) {
    const Scene scene(width, height);
    const bool written = writeRgbJpegFile(
        path, width, height, quality,
        [&](int y, unsigned char* row) {
            // Three bytes per pixel, with the offset computed in size_t.
            for (int x = 0; x < width; ++x) scene.shade(x, y, &row[static_cast<size_t>(x) * 3]);
        },
        progressive, restartRows);
    if (!written) std::fprintf(stderr, "%s: could not be written\n", path);
    return written;
}
