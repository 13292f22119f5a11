#include "tiles/mipmap_levels.h"

#include <new>

namespace {

// The level below the w x h texels of `components` bytes at `base`
// (rows `stride` apart), or null without memory.
std::unique_ptr<Image> halve(const unsigned char* base, int stride, int w, int h, int components) {
    const int nw = w > 1 ? w / 2 : 1;
    const int nh = h > 1 ? h / 2 : 1;
    std::unique_ptr<Image> level(new (std::nothrow) Image(nw, nh, components, 4));
    if (!level || !level->valid()) return nullptr;
    // Along a side of one texel the "pair" is that texel twice.
    const int dx = w > 1 ? components : 0;
    const size_t dy = h > 1 ? static_cast<size_t>(stride) : 0;
    // A side of one texel has only y = 0 or x = 0, so the steps by two stay
    // inside it.
    for (int y = 0; y < nh; ++y) {
        const unsigned char* r0 = base + static_cast<size_t>(2 * y) * static_cast<size_t>(stride);
        const unsigned char* r1 = r0 + dy;
        unsigned char* out = level->pixel(0, y);
        for (int x = 0; x < nw; ++x) {
            const int at = 2 * x * components;
            for (int c = 0; c < components; ++c) {
                const unsigned sum = r0[at + c] + r0[at + dx + c] + r1[at + c] + r1[at + dx + c];
                out[x * components + c] = static_cast<unsigned char>((sum + 2) / 4);
            }
        }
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
