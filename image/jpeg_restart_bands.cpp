#include "image/jpeg_restart_bands.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Marker codes, after their 0xFF.
constexpr unsigned char kSoi = 0xD8;
constexpr unsigned char kEoi = 0xD9;
constexpr unsigned char kSos = 0xDA;
constexpr unsigned char kDri = 0xDD;
constexpr unsigned char kRst0 = 0xD0;
constexpr unsigned char kRst7 = 0xD7;
constexpr unsigned char kTem = 0x01;

int bigEndian16(const unsigned char* p) { return (p[0] << 8) | p[1]; }

__attribute__((format(printf, 2, 3))) JpegRestartLayout refuse(JpegRestartLayout layout, const char* format, ...) {
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    layout.usable = false;
    layout.whyNot = text;
    layout.boundaries.clear();
    return layout;
}

struct Frame {
    bool seen = false;
    int components = 0;
    int horizontal[4] = {};
    int vertical[4] = {};
};

}  // namespace

JpegRestartLayout findJpegRestartLayout(const unsigned char* bytes, size_t size) {
    JpegRestartLayout layout;
    if (!bytes || size < 4 || bytes[0] != 0xFF || bytes[1] != kSoi) return refuse(layout, "not a JPEG file");
    Frame frame;
    long long interval = 0;
    const char* unsupported = nullptr;
    size_t at = 2;
    // The segments before the scan: every one but SOI, EOI, TEM and the
    // restart markers carries its length.
    for (;;) {
        if (at >= size || bytes[at] != 0xFF) return refuse(layout, "no marker where one belongs");
        while (at < size && bytes[at] == 0xFF) ++at;
        if (at >= size) return refuse(layout, "the file ends before its scan");
        const unsigned char code = bytes[at++];
        if (code == kEoi) return refuse(layout, "the file ends before its scan");
        if (code == kSoi || code == kTem || (code >= kRst0 && code <= kRst7) || code == 0x00)
            return refuse(layout, "marker 0x%02X before the scan", code);
        if (at + 2 > size) return refuse(layout, "the file ends before its scan");
        const size_t length = static_cast<size_t>(bigEndian16(bytes + at));
        if (length < 2 || length > size - at) return refuse(layout, "a segment runs past the end of the file");
        const unsigned char* body = bytes + at + 2;
        const size_t bodyLength = length - 2;
        switch (code) {
            case 0xC0:  // baseline
            case 0xC1:  // extended sequential, Huffman-coded
                if (frame.seen) return refuse(layout, "two frame headers");
                if (bodyLength < 6) return refuse(layout, "a short frame header");
                if (body[0] != 8) return refuse(layout, "%d-bit samples", body[0]);
                layout.heightOffset = at + 3;
                layout.height = bigEndian16(body + 1);
                layout.width = bigEndian16(body + 3);
                frame.components = body[5];
                if (layout.height == 0) return refuse(layout, "the height follows the scan");
                if (layout.width == 0) return refuse(layout, "no width");
                if (frame.components < 1 || frame.components > 4)
                    return refuse(layout, "%d components", frame.components);
                if (bodyLength != 6 + 3 * static_cast<size_t>(frame.components))
                    return refuse(layout, "a frame header of the wrong length");
                for (int c = 0; c < frame.components; ++c) {
                    frame.horizontal[c] = body[7 + 3 * c] >> 4;
                    frame.vertical[c] = body[7 + 3 * c] & 15;
                    if (frame.horizontal[c] < 1 || frame.horizontal[c] > 4 || frame.vertical[c] < 1 ||
                        frame.vertical[c] > 4)
                        return refuse(layout, "sampling factors out of range");
                }
                frame.seen = true;
                break;
            // Other kinds of frame are read on to their scan, only to
            // learn whether they have restart markers, for the trace.
            case 0xC2:
            case 0xC6:
            case 0xCA:
            case 0xCE: unsupported = "progressive"; break;
            case 0xC3:
            case 0xC7:
            case 0xCB:
            case 0xCF: unsupported = "lossless"; break;
            case 0xC5: unsupported = "hierarchical"; break;
            case 0xC9: unsupported = "arithmetic-coded"; break;
            case kDri:
                if (bodyLength != 2) return refuse(layout, "a restart interval segment of the wrong length");
                interval = bigEndian16(body);
                break;
            default: break;
        }
        at += length;
        if (code == kSos) {
            if (unsupported) break;
            if (!frame.seen) return refuse(layout, "a scan before the frame header");
            if (bodyLength < 1 || body[0] != frame.components)
                return refuse(layout, "a scan that does not hold every component");
            layout.scanStart = at;
            break;
        }
    }
    layout.hasRestarts = interval > 0;
    if (interval == 0) return refuse(layout, "no restart interval");
    if (unsupported) return refuse(layout, "%s", unsupported);

    // The MCU, as libjpeg lays it out: one block of a lone component, else
    // the largest sampling factors' blocks. A lone component sampled above
    // 1 makes libjpeg's rows of blocks differ from its output rows; left out.
    int maxH = 1, maxV = 1;
    for (int c = 0; c < frame.components; ++c) {
        maxH = std::max(maxH, frame.horizontal[c]);
        maxV = std::max(maxV, frame.vertical[c]);
    }
    if (frame.components == 1 && (maxH != 1 || maxV != 1)) return refuse(layout, "a lone component sampled above 1");
    for (int c = 0; c < frame.components; ++c)
        if (frame.vertical[c] != maxV) layout.verticalContext = true;
    const long long mcuWidth = 8LL * maxH;
    layout.mcuHeight = 8 * maxV;
    const long long mcusPerRow = (layout.width + mcuWidth - 1) / mcuWidth;
    layout.mcuRows = (layout.height + layout.mcuHeight - 1) / layout.mcuHeight;
    // Intervals of whole rows, or whole fractions of a row: then some
    // intervals start rows, every boundaryStep rows.
    long long intervalsPerRow = 0;
    if (interval % mcusPerRow == 0) {
        layout.boundaryStep = static_cast<int>(interval / mcusPerRow);
    } else if (mcusPerRow % interval == 0) {
        layout.boundaryStep = 1;
        intervalsPerRow = mcusPerRow / interval;
    } else {
        return refuse(layout, "a restart interval of %lld MCUs, not whole rows of %lld", interval, mcusPerRow);
    }
    const long long mcus = mcusPerRow * layout.mcuRows;
    const long long expectedMarkers = (mcus + interval - 1) / interval - 1;
    const size_t boundaryCount = static_cast<size_t>((layout.mcuRows + layout.boundaryStep - 1) / layout.boundaryStep);
    layout.boundaries.reserve(boundaryCount);
    layout.boundaries.push_back(layout.scanStart);

    // The entropy-coded data: 0xFF 0x00 is a stuffed 0xFF, more 0xFF are
    // fill, 0xFF with RST0 to RST7 a restart; any other marker ends the scan.
    long long markers = 0;
    size_t p = layout.scanStart;
    for (;;) {
        const void* found = p < size ? std::memchr(bytes + p, 0xFF, size - p) : nullptr;
        if (!found) return refuse(layout, "the data ends inside the scan");
        const size_t ff = static_cast<size_t>(static_cast<const unsigned char*>(found) - bytes);
        size_t q = ff + 1;
        while (q < size && bytes[q] == 0xFF) ++q;
        if (q >= size) return refuse(layout, "the data ends inside the scan");
        const unsigned char code = bytes[q];
        p = q + 1;
        if (code == 0x00) continue;
        if (code < kRst0 || code > kRst7) {
            if (code != kEoi) return refuse(layout, "marker 0x%02X after the scan", code);
            layout.scanEnd = ff;
            break;
        }
        if (markers >= expectedMarkers)
            return refuse(layout, "more restart markers than the %lld the picture's intervals need", expectedMarkers);
        if (code - kRst0 != markers % 8)
            return refuse(layout, "restart marker %d where %lld was expected", code - kRst0, markers % 8);
        ++markers;
        // The interval after marker number `markers` starts a row when it
        // starts a whole number of rows.
        if (intervalsPerRow > 0 ? markers % intervalsPerRow == 0 : true) layout.boundaries.push_back(p);
    }
    if (markers != expectedMarkers)
        return refuse(layout, "%lld restart markers where the picture's intervals need %lld", markers, expectedMarkers);
    if (layout.boundaries.size() != boundaryCount) return refuse(layout, "restart markers out of place");
    layout.usable = true;
    layout.whyNot.clear();
    return layout;
}

namespace {

// Cuts a usable layout into about `count` bands of as many MCU rows each,
// from the top down; fewer than two means none.
std::vector<JpegBand> cutIntoBands(const JpegRestartLayout& layout, int count) {
    std::vector<JpegBand> bands;
    const int rows = layout.mcuRows;
    const int step = layout.boundaryStep;
    const int overlap = layout.verticalContext ? 1 : 0;
    // Band starts (in MCU rows): an interval that starts a row, plus the
    // overlap, so that the band's decoding can start at that interval.
    std::vector<int> starts = {0};
    for (int i = 1; i < count; ++i) {
        const int wanted = static_cast<int>(static_cast<long long>(rows) * i / count);
        if (wanted < overlap) continue;
        int start = (wanted - overlap) / step * step + overlap;
        // A band whose decoding would start at the top is no band of its
        // own: the next place below, if any.
        if (start < step + overlap) start += step;
        if (start > starts.back() && start < rows) starts.push_back(start);
    }
    if (starts.size() < 2) return bands;
    for (size_t i = 0; i < starts.size(); ++i) {
        const int start = starts[i];
        const int end = i + 1 < starts.size() ? starts[i + 1] : rows;
        const int decodeFirst = start == 0 ? 0 : start - overlap;
        const int decodeEnd = std::min(end + overlap, rows);
        const size_t lastBoundary = static_cast<size_t>((decodeEnd + step - 1) / step);
        JpegBand band;
        band.firstRow = start * layout.mcuHeight;
        band.endRow = std::min(end * layout.mcuHeight, layout.height);
        band.decodeFirstRow = decodeFirst * layout.mcuHeight;
        band.decodeHeight = std::min(decodeEnd * layout.mcuHeight, layout.height) - band.decodeFirstRow;
        band.dataStart = layout.boundaries[static_cast<size_t>(decodeFirst / step)];
        // The marker that starts the next interval after the band's last
        // row is 2 bytes before that interval's data.
        band.dataEnd = lastBoundary < layout.boundaries.size() ? layout.boundaries[lastBoundary] - 2 : layout.scanEnd;
        bands.push_back(band);
    }
    return bands;
}

}  // namespace

std::vector<JpegBand> planJpegBands(const JpegRestartLayout& layout, int threads) {
    if (!layout.usable || layout.mcuRows < 2 || threads < 1) return {};
    const int rows = layout.mcuRows;
    // Each band decodes up to an MCU row twice (its overlaps): long bands
    // keep that small, two a thread keep the threads busy to the end and
    // hand the first rows on early.
    const int perThread = (rows + threads - 1) / threads;
    const int bandRows = std::max((rows + 2 * threads - 1) / (2 * threads), std::min(16, perThread));
    return cutIntoBands(layout, (rows + bandRows - 1) / bandRows);
}

std::vector<JpegBand> planJpegRowBands(const JpegRestartLayout& layout, size_t rowBytes, int threads,
                                       std::string* whyNot) {
    if (!layout.usable || layout.mcuRows < 2 || threads < 1 || rowBytes == 0 || rowBytes > kJpegRowBandMostBytes) {
        if (whyNot)
            *whyNot = !layout.usable ? layout.whyNot : layout.mcuRows < 2 ? "too few rows for bands" : "rows too long";
        return {};
    }
    const int rows = layout.mcuRows;
    const int step = layout.boundaryStep;
    const size_t mcuRowBytes = rowBytes * static_cast<size_t>(layout.mcuHeight);
    // Rows of about kJpegRowBandBytes, two bands a thread where the picture
    // is short, within the MCU rows a band may have.
    const int byBytes = static_cast<int>(std::max<size_t>(1, kJpegRowBandBytes / mcuRowBytes));
    const int twoPerThread = (rows + 2 * threads - 1) / (2 * threads);
    int bandRows = std::max(kJpegRowBandFewestMcuRows, std::min({kJpegRowBandMostMcuRows, byBytes, twoPerThread}));
    // Whole intervals, as far as the band's bytes allow.
    bandRows = (bandRows + step - 1) / step * step;
    std::vector<JpegBand> bands = cutIntoBands(layout, (rows + bandRows - 1) / bandRows);
    if (bands.empty() && whyNot) *whyNot = "too few rows for bands";
    // A band starts where an interval starts a row, so it is at least an
    // interval high: intervals of too many rows give bands that do not fit.
    for (const JpegBand& band : bands)
        if (static_cast<size_t>(band.endRow - band.firstRow) > kJpegRowBandMostBytes / rowBytes) {
            if (whyNot) *whyNot = "restart intervals too many rows high for bands of bounded memory";
            return {};
        }
    return bands;
}
