#include "tiles/mipmap_levels.h"

#include <new>

namespace {

// One output row from the rows r0 and r1 above it, pairs `dx` bytes apart
// (0 along a side of one texel); the component count is a constant here so
// the compiler can unroll and vectorise the texel loop.
template <int C>
void averageRow(const unsigned char* r0, const unsigned char* r1, int dx, unsigned char* out, int count) {
    for (int x = 0; x < count; ++x) {
        const int at = 2 * x * C;
        for (int c = 0; c < C; ++c) {
            const unsigned sum = r0[at + c] + r0[at + dx + c] + r1[at + c] + r1[at + dx + c];
            out[x * C + c] = static_cast<unsigned char>((sum + 2) / 4);
        }
    }
}

}  // namespace

void boxAverageRow(int components, const unsigned char* r0, const unsigned char* r1, int dx, unsigned char* out,
                   int count) {
    switch (components) {
    case 1:
        averageRow<1>(r0, r1, dx, out, count);
        break;
    case 2:
        averageRow<2>(r0, r1, dx, out, count);
        break;
    case 3:
        averageRow<3>(r0, r1, dx, out, count);
        break;
    case 4:
        averageRow<4>(r0, r1, dx, out, count);
        break;
    default:
        // No reader makes such pixels; averaged all the same, only slower.
        for (int x = 0; x < count; ++x) {
            const int at = 2 * x * components;
            for (int c = 0; c < components; ++c) {
                const unsigned sum = r0[at + c] + r0[at + dx + c] + r1[at + c] + r1[at + dx + c];
                out[x * components + c] = static_cast<unsigned char>((sum + 2) / 4);
            }
        }
        break;
    }
}

namespace {

// The level below the w x h texels of `components` bytes at `base`
// (rows `stride` apart), or null without memory.
std::unique_ptr<Image> halve(const unsigned char* base, int stride, int w, int h, int components) {
    const int nw = w > 1 ? w / 2 : 1;
    const int nh = h > 1 ? h / 2 : 1;
    std::unique_ptr<Image> level(new (std::nothrow) Image(nw, nh, components, 4));
    if (!level || !level->valid()) return nullptr;
    // Along a side of one texel the "pair" is that texel twice; such a side
    // has only y = 0 or x = 0, so the steps by two stay inside it.
    const int dx = w > 1 ? components : 0;
    const size_t dy = h > 1 ? static_cast<size_t>(stride) : 0;
    for (int y = 0; y < nh; ++y) {
        const unsigned char* r0 = base + static_cast<size_t>(2 * y) * static_cast<size_t>(stride);
        boxAverageRow(components, r0, r0 + dy, dx, level->pixel(0, y), nw);
    }
    return level;
}

}  // namespace

std::vector<std::unique_ptr<Image>> mipmapLevels(const Image& image, int inset) {
    std::vector<std::unique_ptr<Image>> levels;
    if (!image.valid() || inset < 0) return levels;
    int w = image.width - 2 * inset;
    int h = image.height - 2 * inset;
    if (w < 1 || h < 1) return levels;
    const unsigned char* base = image.pixel(inset, inset);
    int stride = image.stride;
    while (w > 1 || h > 1) {
        std::unique_ptr<Image> level = halve(base, stride, w, h, image.components);
        if (!level) return {};
        base = level->data.get();
        stride = level->stride;
        w = level->width;
        h = level->height;
        levels.push_back(std::move(level));
    }
    return levels;
}
