/*
 * Converts runs of decoded TIFF samples into the Image's 8-bit pixels. convertTiffPixels makes one
 * block copy when the samples already match the output bytes. Otherwise it hands the run to
 * convert, built once for 8-bit and once for 16-bit samples so the depth test stays out of the
 * inner loop. convert reads each sample through sampleAt, inverts min-is-white grey, divides
 * associated alpha out with unpremultiply and looks palette indices up in the colour map.
 */
#include "image/tiff_pixels.h"

#include <cstring>

namespace {

template <bool kSixteen>
inline unsigned sampleAt(const unsigned char* channel, size_t index) {
    if constexpr (kSixteen) {
        uint16_t value;
        std::memcpy(&value, channel + index * 2, sizeof value);
        // A native-order 16-bit sample keeps only its high byte: 51400 becomes 200.
        return value >> 8;
    } else {
        return channel[index];
    }
}

// Divides associated alpha out, as a viewer of unassociated RGBA expects.
inline unsigned char unpremultiply(unsigned value, unsigned alpha) {
    // Alpha 0 returns the colour as stored, so there is no division by zero, and alpha 255 scaled
    // nothing.
    if (alpha == 0 || alpha == 255) return static_cast<unsigned char>(value);
    // Example: colour 64 at alpha 128 gives 64 * 255 / 128 = 127, while colour 200 at alpha 100
    // gives 510, which is clamped to 255.
    const unsigned v = value * 255 / alpha;
    return static_cast<unsigned char>(v > 255 ? 255 : v);
}

template <bool kSixteen>
void convert(const TiffPixelFormat& f, const unsigned char* const c[4], int step, int count, unsigned char* out,
             ptrdiff_t outStep) {
    using Layout = TiffPixelFormat::Layout;
    // XOR with 255 equals 255 minus the value for 0..255, so min-is-white grey 0 becomes 255, and
    // a flip of 0 leaves grey unchanged.
    const unsigned flip = f.minIsWhite ? 255u : 0u;
    for (int i = 0; i < count; ++i, out += outStep) {
        // `step` counts samples, not bytes; sampleAt doubles the offset for 16-bit samples.
        const size_t at = static_cast<size_t>(i) * static_cast<size_t>(step);
        switch (f.layout) {
            case Layout::Grey: out[0] = static_cast<unsigned char>(sampleAt<kSixteen>(c[0], at) ^ flip); break;
            case Layout::GreyAlpha: {
                const unsigned a = sampleAt<kSixteen>(c[1], at);
                unsigned char g = static_cast<unsigned char>(sampleAt<kSixteen>(c[0], at) ^ flip);
                if (f.associatedAlpha) g = unpremultiply(g, a);
                // Grey with alpha is written as RGBA, grey repeated three times, which is why
                // components() gives 4 for GreyAlpha.
                out[0] = out[1] = out[2] = g;
                out[3] = static_cast<unsigned char>(a);
                break;
            }
            case Layout::Rgb:
                out[0] = static_cast<unsigned char>(sampleAt<kSixteen>(c[0], at));
                out[1] = static_cast<unsigned char>(sampleAt<kSixteen>(c[1], at));
                out[2] = static_cast<unsigned char>(sampleAt<kSixteen>(c[2], at));
                break;
            case Layout::RgbAlpha: {
                const unsigned a = sampleAt<kSixteen>(c[3], at);
                for (int k = 0; k < 3; ++k) {
                    const unsigned v = sampleAt<kSixteen>(c[k], at);
                    out[k] = f.associatedAlpha ? unpremultiply(v, a) : static_cast<unsigned char>(v);
                }
                out[3] = static_cast<unsigned char>(a);
                break;
            }
            case Layout::Palette: {
                // Only 8-bit indices reach here, so every index has an entry.
                const unsigned index = c[0][at];
                // Colour-map entries are 16-bit; their high byte becomes the 8-bit component.
                for (int k = 0; k < 3; ++k) out[k] = static_cast<unsigned char>(f.palette[k][index] >> 8);
                break;
            }
        }
    }
}

}  // namespace

int TiffPixelFormat::components() const {
    switch (layout) {
        case Layout::Grey: return 1;
        case Layout::Rgb:
        case Layout::Palette: return 3;
        default: return 4;
    }
}

int TiffPixelFormat::samplesUsed() const {
    switch (layout) {
        case Layout::Grey:
        case Layout::Palette: return 1;
        case Layout::GreyAlpha: return 2;
        case Layout::Rgb: return 3;
        default: return 4;
    }
}

void convertTiffPixels(const TiffPixelFormat& format, const unsigned char* const channels[4], int step, int count,
                       unsigned char* out, ptrdiff_t outStep) {
    // The common case, 8-bit samples of exactly the Image's pixels side by
    // side landing left to right, is one block copy.
    if (!format.sixteenBits && !format.minIsWhite && !format.associatedAlpha &&
        format.layout != TiffPixelFormat::Layout::Palette && format.layout != TiffPixelFormat::Layout::GreyAlpha &&
        step == format.components() && outStep == format.components() &&
        (step == 1 || channels[1] == channels[0] + 1)) {
        // Each condition makes input and output bytes identical: one byte a sample, no inversion,
        // no alpha to divide, no palette lookup, no grey expanded to RGBA, and the samples packed
        // with no gap.
        std::memcpy(out, channels[0], static_cast<size_t>(count) * static_cast<size_t>(step));
        return;
    }
    if (format.sixteenBits)
        convert<true>(format, channels, step, count, out, outStep);
    else
        convert<false>(format, channels, step, count, out, outStep);
}
