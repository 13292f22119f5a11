#include "image/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "diag/message_output.h"
#include "image/ordered_pieces.h"
#include "image/pixel_placement.h"
#include "image/polled_read.h"
#include "image/tiff_pixels.h"

namespace {

// libtiff's own allocations (strip offsets, a strip's compressed bytes) are
// held to this; the picture and the strip buffers are the reader's. A
// strip's compressed bytes are bounded by the file anyway.
constexpr tmsize_t kLibraryAllocationLimit = tmsize_t{1} << 30;
// Colour, alpha and a few extra channels; more is no photograph, and every
// sample costs strip buffer for nothing.
constexpr uint16_t kMostSamples = 8;
// A tile larger than this is no tile a panorama tool writes.
constexpr unsigned long long kLargestTileBytes = 64ULL << 20;

// One decoding's link between libtiff and the source. libtiff reaches it
// through its client handle and its error handlers' user data.
struct Connection {
    DataSource* source;
    PictureSink* sink;
    bool stopped;        // the sink asked to stop
    long position;       // libtiff asks where a seek ends
    long length;         // 0 when the source does not know it
    bool endedEarly;     // a read delivered fewer bytes than asked
    char message[256];   // libtiff's first error
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* c = static_cast<Connection*>(handle);
    if (size <= 0) return 0;
    // A strip's bytes come in one call: in pieces, a stop is seen between them.
    const size_t got = readPolled(*c->source, buffer, static_cast<size_t>(size), c->sink, c->stopped);
    c->position += static_cast<long>(got);
    if (got < static_cast<size_t>(size) && !c->stopped) c->endedEarly = true;
    return static_cast<tmsize_t>(got);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* c = static_cast<Connection*>(handle);
    long long target;
    switch (whence) {
        case SEEK_SET: target = static_cast<long long>(offset); break;
        case SEEK_CUR: target = c->position + static_cast<long long>(offset); break;
        case SEEK_END:
            if (c->length <= 0) return static_cast<toff_t>(-1);
            target = c->length + static_cast<long long>(offset);
            break;
        default: return static_cast<toff_t>(-1);
    }
    // Offsets from the file are 64-bit; the sources seek with a long.
    if (offset > static_cast<toff_t>(LONG_MAX) || target < 0 || target > LONG_MAX ||
        c->source->seek(static_cast<long>(target), SEEK_SET) != 0)
        return static_cast<toff_t>(-1);
    c->position = static_cast<long>(target);
    return static_cast<toff_t>(target);
}

int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return static_cast<toff_t>(static_cast<Connection*>(handle)->length); }

int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// libtiff's errors become the reason; nothing reaches the terminal.
int onError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* c = static_cast<Connection*>(user);
    if (c->message[0] == '\0') {
        char text[200];
        std::vsnprintf(text, sizeof text, format, args);
        std::snprintf(c->message, sizeof c->message, "%s%s%s", module ? module : "", module ? ": " : "", text);
    }
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The few messages libtiff sends to its process-wide handlers, where it has
// no open file to send them through, are dropped too.
void silenceLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// What the reader needs of the first directory, taken and checked before
// anything is allocated.
struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
    uint16_t compression = COMPRESSION_NONE;
    TiffPixelFormat format;
    // Index of the file sample that feeds each used sample.
    int sampleIndex[4] = {0, 1, 2, 3};
    // YCbCr JPEG data, which every handle must be told to hand out as RGB.
    bool jpegToRgb = false;
};

// The worst ratio of a decoded strip to its bytes in the file, or 0 where
// none bounds it (uncompressed: 1; run-length: 128 bytes from 2; LZW,
// deflate and JPEG well under 4096).
unsigned long long mostExpansion(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE: return 1;
        case COMPRESSION_PACKBITS: return 64;
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_JPEG: return 4096;
        default: return 0;
    }
}

// Records an Unsupported cause and yields false, for "return refuse(...)".
#define refuse(failure, ...) (recordReadFailuref(failure, ReadFailureKind::Unsupported, __VA_ARGS__), false)

// Whether the picture goes row by row into `sink`: only a picture stored
// upright gives its rows top row first.
bool takenByRows(const Layout& layout, PictureSink& sink) {
    return layout.orientation == ORIENTATION_TOPLEFT && layout.width <= INT_MAX && layout.height <= INT_MAX &&
           sink.takesRows(static_cast<int>(layout.width), static_cast<int>(layout.height), layout.format.components());
}

// Fills `layout` from the directory; false with the cause recorded.
bool takeLayout(TIFF* tif, const Connection& c, Layout& layout, ReadFailure* failure) {
    uint16_t sampleFormat = SAMPLEFORMAT_UINT, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &layout.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &layout.compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

    if (sampleFormat == SAMPLEFORMAT_IEEEFP)
        return refuse(failure, "TIFF pictures of floating-point samples (%u bits) are not supported.", layout.bits);
    if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID)
        return refuse(failure, "TIFF pictures of sample format %u are not supported: only unsigned integers.",
                      sampleFormat);
    if (layout.bits != 8 && layout.bits != 16)
        return refuse(failure, "TIFF pictures of %u bits a sample are not supported: only 8 and 16.", layout.bits);
    if (layout.samples > kMostSamples)
        return refuse(failure, "TIFF pictures of %u samples a pixel are not supported.", layout.samples);
    if (!TIFFIsCODECConfigured(layout.compression))
        return refuse(failure, "TIFF pictures compressed with scheme %u are not supported.", layout.compression);

    using L = TiffPixelFormat::Layout;
    TiffPixelFormat& f = layout.format;
    f.sixteenBits = layout.bits == 16;
    int colourSamples = 1;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE: f.minIsWhite = true; [[fallthrough]];
        case PHOTOMETRIC_MINISBLACK: f.layout = L::Grey; break;
        case PHOTOMETRIC_RGB: f.layout = L::Rgb; colourSamples = 3; break;
        case PHOTOMETRIC_YCBCR:
            // libtiff's JPEG codec hands out RGB; other YCbCr data would need
            // its subsampling undone here.
            if (layout.compression != COMPRESSION_JPEG)
                return refuse(failure, "TIFF pictures of YCbCr samples are not supported unless JPEG-compressed (%u).",
                              layout.compression);
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            layout.jpegToRgb = true;
            f.layout = L::Rgb;
            colourSamples = 3;
            break;
        case PHOTOMETRIC_PALETTE: {
            if (layout.bits != 8)
                return refuse(failure, "Palette TIFF pictures of %u bits a sample are not supported: only 8.", layout.bits);
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) {
                recordReadFailure(failure, ReadFailureKind::Damaged, "The palette TIFF file has no palette.");
                return false;
            }
            f.layout = L::Palette;
            f.palette[0] = red;
            f.palette[1] = green;
            f.palette[2] = blue;
            break;
        }
        default:
            return refuse(failure, "TIFF pictures of photometric interpretation %u (such as CMYK or Lab) are not supported.",
                          photometric);
    }
    if (layout.samples < colourSamples) {
        recordReadFailuref(failure, ReadFailureKind::Damaged, "The TIFF file declares %u samples a pixel for its colours.",
                           layout.samples);
        return false;
    }
    if (layout.samples > colourSamples && f.layout != L::Palette) {
        uint16_t extraCount = 0;
        uint16_t* extras = nullptr;
        if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras) && extraCount > 0 && extras &&
            (extras[0] == EXTRASAMPLE_ASSOCALPHA || extras[0] == EXTRASAMPLE_UNASSALPHA)) {
            f.layout = f.layout == L::Grey ? L::GreyAlpha : L::RgbAlpha;
            f.associatedAlpha = extras[0] == EXTRASAMPLE_ASSOCALPHA;
            layout.sampleIndex[f.samplesUsed() - 1] = colourSamples;
        }
    }

    // Sizes: the upright picture must fit a signed 32-bit byte count (only
    // its rows, for a sink that takes it row by row), and the file must be
    // long enough for what it declares, before anything is
    // allocated for it.
    const unsigned long long pixels = static_cast<unsigned long long>(layout.width) * layout.height;
    const unsigned long long rowBytes = static_cast<unsigned long long>(layout.width) * static_cast<unsigned>(f.components());
    if (layout.width == 0 || layout.height == 0 || rowBytes > INT_MAX || layout.height > INT_MAX ||
        (!takenByRows(layout, *c.sink) && pixels * static_cast<unsigned>(f.components()) > INT_MAX)) {
        const bool swapped = layout.orientation >= 5 && layout.orientation <= 8;
        recordTooLarge(failure, swapped ? layout.height : layout.width, swapped ? layout.width : layout.height);
        return false;
    }
    const unsigned long long expansion = mostExpansion(layout.compression);
    const unsigned long long decodedBytes = pixels * layout.samples * layout.bits / 8;
    if (expansion > 0 && c.length > 0 && decodedBytes / expansion > static_cast<unsigned long long>(c.length)) {
        recordReadFailuref(failure, ReadFailureKind::Damaged, "The file is too short for the %u x %u pixels it declares.",
                           layout.width, layout.height);
        return false;
    }
    return true;
}

// How the file holds its samples: in strips or in tiles, and the bytes of
// each in one plane.
struct Geometry {
    bool tiled = false;
    bool separate = false;     // a plane for each sample
    int planes = 1;            // the buffers a strip or tile is read into: one per used plane
    int rowsPerStrip = 0;      // strips: at most the picture's height
    int tileWidth = 0;         // tiles: at most the picture's sizes
    int tileHeight = 0;
    uint64_t rowBytes = 0;     // a strip's or a tile's row in one plane
    uint64_t bufferBytes = 0;  // a whole strip or tile in one plane

    bool operator==(const Geometry& o) const {
        return tiled == o.tiled && separate == o.separate && planes == o.planes && rowsPerStrip == o.rowsPerStrip &&
               tileWidth == o.tileWidth && tileHeight == o.tileHeight && rowBytes == o.rowBytes &&
               bufferBytes == o.bufferBytes;
    }
};

// Fills `g` from the opened `tif`; false with the cause recorded, or left
// to the caller when libtiff said why.
bool takeGeometry(TIFF* tif, const Layout& layout, long fileBytes, Geometry& g, ReadFailure* failure) {
    g.tiled = TIFFIsTiled(tif) != 0;
    g.separate = layout.planar == PLANARCONFIG_SEPARATE && layout.samples > 1;
    g.planes = g.separate ? layout.format.samplesUsed() : 1;
    if (!g.tiled) {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        if (rowsPerStrip == 0 || rowsPerStrip > layout.height) rowsPerStrip = layout.height;
        g.rowsPerStrip = static_cast<int>(rowsPerStrip);
        g.rowBytes = TIFFScanlineSize64(tif);
        g.bufferBytes = TIFFStripSize64(tif);
        return g.rowBytes != 0 && g.bufferBytes >= g.rowBytes * rowsPerStrip;
    }
    // A tiled file must have its tile sizes; tile sizes are multiples of 16
    // in valid files, but only their being there matters here.
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    g.rowBytes = TIFFTileRowSize64(tif);
    g.bufferBytes = TIFFTileSize64(tif);
    if (tileWidth == 0 || tileHeight == 0 || g.rowBytes == 0 || g.bufferBytes < g.rowBytes * tileHeight) return false;
    if (g.bufferBytes > kLargestTileBytes) {
        recordReadFailuref(failure, ReadFailureKind::Unsupported, "TIFF tiles of %u x %u pixels are not supported.",
                           tileWidth, tileHeight);
        return false;
    }
    // A tile far larger than its picture is set aside only when the file
    // could fill it.
    const unsigned long long expansion = mostExpansion(layout.compression);
    if (expansion > 0 && fileBytes > 0 && g.bufferBytes / expansion > static_cast<unsigned long long>(fileBytes)) {
        recordReadFailuref(failure, ReadFailureKind::Damaged, "The file is too short for its %u x %u pixel tiles.",
                           tileWidth, tileHeight);
        return false;
    }
    g.tileWidth = static_cast<int>(tileWidth > layout.width ? layout.width : tileWidth);
    g.tileHeight = static_cast<int>(tileHeight > layout.height ? layout.height : tileHeight);
    return true;
}

// Turns runs of the file's samples into the picture's pixels.
class SampleConverter {
public:
    SampleConverter(const Layout& layout, const Geometry& g)
        : layout_(layout), separate_(g.separate), bytesPerSample_(layout.bits / 8) {}

    // Converts `count` file pixels whose used planes start at `origins`
    // (contiguous samples: all at origins[0]) to pixels `step` bytes apart
    // from `to`.
    void convert(const unsigned char* const origins[4], int count, unsigned char* to, ptrdiff_t step) const {
        const unsigned char* channels[4];
        int sampleStep;
        if (separate_) {
            for (int s = 0; s < 4; ++s) channels[s] = origins[s < layout_.format.samplesUsed() ? s : 0];
            sampleStep = 1;
        } else {
            for (int s = 0; s < 4; ++s) channels[s] = origins[0] + layout_.sampleIndex[s] * bytesPerSample_;
            sampleStep = layout_.samples;
        }
        convertTiffPixels(layout_.format, channels, sampleStep, count, to, step);
    }

private:
    const Layout& layout_;
    bool separate_;
    int bytesPerSample_;
};

// Hands the sink its next row from the top, written by `fill`; false, with
// OutOfMemory recorded, when the sink's memory ran out.
template <typename Fill>
bool giveRow(PictureSink& sink, const Layout& layout, ReadFailure* failure, Fill fill) {
    unsigned char* to = sink.nextRow();
    if (to) {
        fill(to);
        if (sink.rowWritten()) return true;
    }
    recordOutOfMemory(failure, layout.width, layout.height);
    return false;
}

// Where the rows of a piece of the picture go.
class RowDestination {
public:
    virtual ~RowDestination() = default;
    // Takes `count` file pixels from file pixel (x, y) on, converted from
    // `origins`; false when the sink's memory ran out (recorded).
    virtual bool put(const SampleConverter& samples, const unsigned char* const origins[4], int x, int y,
                     int count) = 0;
};

// The picture held whole, each file pixel where its orientation puts it.
// Pieces put rows of their own, so several threads may put at once.
class PictureRows final : public RowDestination {
public:
    // `image` (null: nothing is put) is not owned.
    PictureRows(Image* image, const PixelPlacement& placement) : image_(image), placement_(placement) {}
    bool put(const SampleConverter& samples, const unsigned char* const origins[4], int x, int y, int count) override {
        samples.convert(origins, count, placement_.address(*image_, x, y), placement_.stepAlongRow(*image_));
        return true;
    }

private:
    Image* image_;
    const PixelPlacement& placement_;
};

// A band of whole rows kept until they go to a sink that takes rows: its
// top row is file row `firstRow`.
class BandRows final : public RowDestination {
public:
    // `band` (null: nothing is put) is not owned.
    BandRows(Image* band, int firstRow) : band_(band), firstRow_(firstRow) {}
    bool put(const SampleConverter& samples, const unsigned char* const origins[4], int x, int y, int count) override {
        samples.convert(origins, count, band_->pixel(x, band_->height - 1 - (y - firstRow_)), band_->components);
        return true;
    }
    // The file row the band's top row holds from now on.
    void startAt(int firstRow) { firstRow_ = firstRow; }

private:
    Image* band_;
    int firstRow_;
};

// The sink's own rows, taken one by one from the top: whole rows only, in
// order.
class SinkRows final : public RowDestination {
public:
    SinkRows(PictureSink& sink, const Layout& layout, ReadFailure* failure)
        : sink_(sink), layout_(layout), failure_(failure) {}
    bool put(const SampleConverter& samples, const unsigned char* const origins[4], int, int, int count) override {
        return giveRow(sink_, layout_, failure_,
                       [&](unsigned char* to) { samples.convert(origins, count, to, layout_.format.components()); });
    }

private:
    PictureSink& sink_;
    const Layout& layout_;
    ReadFailure* failure_;
};

// Hands the sink the top `count` rows of `band`.
bool giveBand(PictureSink& sink, const Layout& layout, ReadFailure* failure, const Image& band, int count) {
    const size_t rowBytes = static_cast<size_t>(band.width) * static_cast<size_t>(band.components);
    for (int r = 0; r < count; ++r)
        if (!giveRow(sink, layout, failure,
                     [&](unsigned char* to) { std::memcpy(to, band.pixel(0, band.height - 1 - r), rowBytes); }))
            return false;
    return true;
}

// One libtiff handle's strips or tiles, read into buffers of its own.
class PieceReader {
public:
    PieceReader(TIFF* tif, const Connection& connection, const Geometry& g)
        : tif_(tif), connection_(connection), g_(g) {}

    // Sets aside a buffer for each plane read; false when memory ran out.
    bool makeBuffers() {
        for (int i = 0; i < g_.planes; ++i) {
            buffers_.emplace_back(new (std::nothrow) unsigned char[static_cast<size_t>(g_.bufferBytes)]);
            if (!buffers_.back()) return false;
        }
        return true;
    }
    // Reads, in every used plane, the strip that starts at file row `y`
    // (`rows` of its rows), or the tile with file pixel (x, y) at its top
    // left; false when libtiff failed or a stop ended its reading.
    bool read(const Layout& layout, int x, int y, int rows) {
        for (int p = 0; p < g_.planes; ++p) {
            const uint16_t plane = static_cast<uint16_t>(g_.separate ? layout.sampleIndex[p] : 0);
            unsigned char* to = buffers_[static_cast<size_t>(p)].get();
            if (g_.tiled) {
                const uint32_t tile = TIFFComputeTile(tif_, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0, plane);
                if (TIFFReadEncodedTile(tif_, tile, to, static_cast<tmsize_t>(g_.bufferBytes)) <
                    static_cast<tmsize_t>(g_.bufferBytes))
                    return false;
            } else {
                const tmsize_t wanted = static_cast<tmsize_t>(g_.rowBytes * static_cast<uint64_t>(rows));
                const uint32_t strip = TIFFComputeStrip(tif_, static_cast<uint32_t>(y), plane);
                if (TIFFReadEncodedStrip(tif_, strip, to, wanted) < wanted) return false;
            }
        }
        return true;
    }
    // Where row `r` of what was read starts in each used plane.
    void origins(int r, const unsigned char* out[4]) const {
        for (int p = 0; p < 4; ++p)
            out[p] = buffers_[static_cast<size_t>(p < g_.planes ? p : 0)].get() + static_cast<size_t>(r) * g_.rowBytes;
    }
    // Whether the last read that failed was ended by a stop.
    bool stoppedInRead() const { return connection_.stopped; }

private:
    TIFF* tif_;
    const Connection& connection_;
    const Geometry& g_;
    std::vector<std::unique_ptr<unsigned char[]>> buffers_;
};

// Reads the picture's file rows [firstRow, firstRow + rows) (whole strips,
// or one row of tiles) through `reader` into `to`, asking `ended` before
// each strip or tile.
template <typename Ended>
PieceOutcome readPiece(PieceReader& reader, const Layout& layout, const Geometry& g, const SampleConverter& samples,
                       int firstRow, int rows, RowDestination& to, Ended ended) {
    const int width = static_cast<int>(layout.width);
    const int end = firstRow + rows;
    const unsigned char* origins[4];
    if (!g.tiled) {
        for (int y = firstRow; y < end; y += g.rowsPerStrip) {
            if (ended()) return PieceOutcome::Interrupted;
            const int stripRows = std::min(g.rowsPerStrip, end - y);
            if (!reader.read(layout, 0, y, stripRows))
                return reader.stoppedInRead() ? PieceOutcome::Interrupted : PieceOutcome::Failed;
            for (int r = 0; r < stripRows; ++r) {
                reader.origins(r, origins);
                if (!to.put(samples, origins, 0, y + r, width)) return PieceOutcome::Failed;
            }
        }
        return PieceOutcome::Done;
    }
    for (int x = 0; x < width; x += g.tileWidth) {
        if (ended()) return PieceOutcome::Interrupted;
        if (!reader.read(layout, x, firstRow, 0))
            return reader.stoppedInRead() ? PieceOutcome::Interrupted : PieceOutcome::Failed;
        const int columns = std::min(g.tileWidth, width - x);
        for (int r = 0; r < rows; ++r) {
            reader.origins(r, origins);
            if (!to.put(samples, origins, x, firstRow + r, columns)) return PieceOutcome::Failed;
        }
    }
    return PieceOutcome::Done;
}

// Tells the sink of a whole picture that file rows [firstRow, firstRow +
// count) are final: at once where rows stay rows; a turned picture's rows are
// only complete at the end.
void rowsDone(PictureSink& sink, const PixelPlacement& placement, int firstRow, int count) {
    if (!placement.rowsStayRows()) return;
    const int a = placement.imageRowOf(firstRow);
    const int b = placement.imageRowOf(firstRow + count - 1);
    sink.rowsReady(a < b ? a : b, count);
}

// What one decoding shares between its steps: the file's layout, how it is
// stored, and where its rows go (`image`, or the sink's rows where it is
// null).
struct Decoding {
    const Layout& layout;
    const Geometry& geometry;
    const PixelPlacement& placement;
    Image* image;
    PictureSink& sink;
    ReadFailure* failure;

    int height() const { return static_cast<int>(layout.height); }
    // A strip, or a row of tiles: the rows a piece of one strip or tile
    // row holds.
    int rowsEach() const { return geometry.tiled ? geometry.tileHeight : geometry.rowsPerStrip; }
};

// Reads the picture in one pass on the calling thread through the opened
// `tif`, from the top; false with the cause recorded, or left to the caller
// when libtiff said why.
bool readInOnePass(const Decoding& d, TIFF* tif, const Connection& c) {
    PieceReader reader(tif, c, d.geometry);
    if (!reader.makeBuffers()) {
        recordOutOfMemory(d.failure, d.layout.width, d.layout.height);
        return false;
    }
    const SampleConverter samples(d.layout, d.geometry);
    const int rowsEach = d.rowsEach();
    // Rows taken one by one are whole only once a row of tiles is read: it
    // is gathered in a band first.
    std::unique_ptr<Image> band;
    if (!d.image && d.geometry.tiled) {
        band.reset(new (std::nothrow) Image(static_cast<int>(d.layout.width), rowsEach, d.layout.format.components(), 1));
        if (!band || !band->valid()) {
            recordOutOfMemory(d.failure, d.layout.width, d.layout.height);
            return false;
        }
    }
    const auto stopped = [&d] {
        if (!d.sink.stopRequested()) return false;
        recordReadFailure(d.failure, ReadFailureKind::Stopped, kStopped);
        return true;
    };
    PictureRows toPicture(d.image, d.placement);
    BandRows toBand(band.get(), 0);
    SinkRows toSink(d.sink, d.layout, d.failure);
    RowDestination& to = d.image ? static_cast<RowDestination&>(toPicture)
                         : band  ? static_cast<RowDestination&>(toBand)
                                 : static_cast<RowDestination&>(toSink);
    for (int y = 0; y < d.height(); y += rowsEach) {
        const int rows = std::min(rowsEach, d.height() - y);
        toBand.startAt(y);
        if (readPiece(reader, d.layout, d.geometry, samples, y, rows, to, stopped) != PieceOutcome::Done) return false;
        if (d.image)
            rowsDone(d.sink, d.placement, y, rows);
        else if (band && !giveBand(d.sink, d.layout, d.failure, *band, rows))
            return false;
    }
    return true;
}

// Records why libtiff could not read on, as the connection it read through
// saw it.
void recordDecodeFailure(const Connection& c, ReadFailure* failure) {
    if (c.stopped)
        recordReadFailure(failure, ReadFailureKind::Stopped, kStopped);
    else if (c.endedEarly)
        recordReadFailure(failure, ReadFailureKind::Damaged, kFileEndsEarly);
    else if (c.message[0])
        recordReadFailuref(failure, ReadFailureKind::Damaged, "The TIFF file is damaged (%s).", c.message);
    else
        recordReadFailure(failure, ReadFailureKind::Damaged, "The TIFF file is damaged.");
}

// Opens the first directory of the bytes `c` reads, libtiff's messages going
// to `c`; null when it cannot, with *noMemory set when libtiff's options
// could not be had.
TIFF* openTiff(const char* name, Connection& c, bool* noMemory) {
    *noMemory = false;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        *noMemory = true;
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &c);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &c);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kLibraryAllocationLimit);
    // "m": no memory mapping, every byte comes through readProc.
    TIFF* tif = TIFFClientOpenExt(name, "rm", &c, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                  unmapProc, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// Strips decoded on several threads go in runs of about this many decoded
// bytes, so that each hand-over between threads carries work worth it.
constexpr uint64_t kPieceBytes = 1 << 20;
// Below this many decoded bytes a picture is read in one pass: it takes a
// millisecond or two, and starting the threads and their handles costs
// about as much as they save.
constexpr uint64_t kFewestThreadedBytes = 1 << 20;

// Whether every strip or tile of `compression` decodes alone, whatever was
// decoded before it through the same handle, as it does through a handle
// of its own. Old-style JPEG, for one, reads on from the strip before.
bool decodedApart(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_PACKBITS:
        case COMPRESSION_JPEG:
        case COMPRESSION_ZSTD:
        case COMPRESSION_LZMA:
        case COMPRESSION_WEBP: return true;
        default: return false;
    }
}

// The threads to decode the picture on (1: one pass), with the rows of each
// piece and the pieces' count they take it in. `chosen`: the threads were
// asked for by count, to be used wherever the file has pieces enough;
// otherwise only where they are worth it.
int threadsFor(const Decoding& d, int threads, bool chosen, int* rowsEach, int* count) {
    const Geometry& g = d.geometry;
    if (threads < 2 || !decodedApart(d.layout.compression)) return 1;
    // Uncompressed strips and tiles are copies, which one thread makes as
    // fast as the memory takes them (measured: a 16000 x 3200 RGB picture
    // takes as long on two threads as on one, held whole or row by row).
    if (!chosen && d.layout.compression == COMPRESSION_NONE) return 1;
    const uint64_t decodedBytes =
        static_cast<uint64_t>(d.layout.width) * d.layout.height * d.layout.samples * (d.layout.bits / 8);
    if (!chosen && decodedBytes < kFewestThreadedBytes) return 1;
    if (g.tiled) {
        *rowsEach = g.tileHeight;
    } else {
        const uint64_t stripBytes = g.bufferBytes * static_cast<uint64_t>(g.planes);
        const int strips = (d.height() + g.rowsPerStrip - 1) / g.rowsPerStrip;
        // Several pieces a thread, so that one slow piece leaves the others work.
        uint64_t stripsEach = std::max<uint64_t>(1, kPieceBytes / std::max<uint64_t>(1, stripBytes));
        stripsEach = std::min<uint64_t>(stripsEach, std::max(1, strips / (4 * threads)));
        *rowsEach = static_cast<int>(std::min<uint64_t>(stripsEach * static_cast<uint64_t>(g.rowsPerStrip),
                                                        static_cast<uint64_t>(d.height())));
    }
    *count = (d.height() + *rowsEach - 1) / *rowsEach;
    if (*count < 2) return 1;
    return std::min(threads, *count);
}

// A worker's stop: the decoding's, asked for the piece the worker decodes.
class PieceStop final : public PictureSink {
public:
    explicit PieceStop(OrderedPieces& pieces) : pieces_(pieces) {}
    Image* startPicture(int, int, int) override { return nullptr; }
    bool stopRequested() override { return pieces_.shouldEnd(piece); }

    int piece = 0;  // set by the worker's thread before each piece

private:
    OrderedPieces& pieces_;
};

// The bytes of a source that reads at any position, read from a position of
// their own: each thread's handle reads where it needs while the others
// read elsewhere, and the source's own position stays the first handle's.
class PositionedView final : public DataSource {
public:
    // `whole` (not owned) must read at any position for the view's life.
    explicit PositionedView(DataSource& whole) : DataSource(whole.name), whole_(whole), length_(whole.size()) {}
    bool open() override {
        position_ = 0;
        return true;
    }
    // Origins as for fseek; a position before the start is refused.
    int seek(long offset, int origin) override {
        long base;
        switch (origin) {
            case SEEK_SET: base = 0; break;
            case SEEK_CUR: base = position_; break;
            case SEEK_END: base = length_; break;
            default: return -1;
        }
        long target;
        if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
        position_ = target;
        return 0;
    }
    size_t read(void* buffer, size_t count) override {
        const size_t got = whole_.readAt(static_cast<unsigned long long>(position_), buffer, count);
        position_ += static_cast<long>(got);
        return got;
    }
    void close() override {}
    long size() override { return length_; }

private:
    DataSource& whole_;
    const long length_;
    long position_ = 0;
};

// One worker thread's libtiff handle over the file's bytes, which it reads
// at positions of its own, and the buffers its strips or tiles go to.
struct Worker {
    Worker(DataSource& whole, OrderedPieces& pieces) : source(whole), stop(pieces) {}
    ~Worker() {
        if (tif) TIFFClose(tif);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    PositionedView source;
    PieceStop stop;
    Connection connection{};
    TIFF* tif = nullptr;
    std::unique_ptr<PieceReader> reader;
};

// The picture's pieces decoded on several threads, each through a libtiff
// handle of its own: into the picture held whole directly, or into a few
// bands whose rows go to the sink in order.
class ThreadedPieces final : public OrderedPieceWork {
public:
    ThreadedPieces(const Decoding& d, int rowsEach, int count, int window)
        : d_(d), rowsEach_(rowsEach), pieces_(d.sink, count, window), samples_(d.layout, d.geometry) {}

    // Opens a handle on the bytes of `whole`, which reads at any position,
    // for each of `threads` workers, with their buffers, and the bands of
    // `window` pieces for a sink that takes rows; false when one cannot be
    // had.
    bool prepare(DataSource& whole, int threads, int window) {
        for (int i = 0; i < threads; ++i) {
            std::unique_ptr<Worker> w(new (std::nothrow) Worker(whole, pieces_));
            if (!w || !w->source.open()) return false;
            w->connection.source = &w->source;
            w->connection.sink = &w->stop;
            w->connection.length = w->source.size();
            bool noMemory = false;
            w->tif = openTiff(whole.name, w->connection, &noMemory);
            if (!w->tif) return false;
            if (d_.layout.jpegToRgb) TIFFSetField(w->tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            // The same bytes give the same directory; anything else is no
            // file to take apart.
            Geometry g;
            if (!takeGeometry(w->tif, d_.layout, w->connection.length, g, nullptr) || !(g == d_.geometry))
                return false;
            w->reader.reset(new (std::nothrow) PieceReader(w->tif, w->connection, d_.geometry));
            if (!w->reader || !w->reader->makeBuffers()) return false;
            workers_.push_back(std::move(w));
        }
        if (d_.image) return true;
        for (int i = 0; i < window; ++i) {
            slots_.emplace_back(new (std::nothrow) Image(static_cast<int>(d_.layout.width), rowsEach_,
                                                         d_.layout.format.components(), 1));
            if (!slots_.back() || !slots_.back()->valid()) return false;
        }
        return true;
    }

    // Decodes every piece on the prepared workers, handing them on in order.
    OrderedPiecesResult run() { return pieces_.run(*this, static_cast<int>(workers_.size())); }

    // What the handle of `worker` saw.
    const Connection& connectionOf(int worker) const { return workers_[static_cast<size_t>(worker)]->connection; }

    PieceOutcome decode(int worker, int piece, int slot) override {
        Worker& w = *workers_[static_cast<size_t>(worker)];
        w.stop.piece = piece;
        const int y = piece * rowsEach_;
        PictureRows toPicture(d_.image, d_.placement);
        BandRows toBand(d_.image ? nullptr : slots_[static_cast<size_t>(slot)].get(), y);
        RowDestination& to = d_.image ? static_cast<RowDestination&>(toPicture) : static_cast<RowDestination&>(toBand);
        return readPiece(*w.reader, d_.layout, d_.geometry, samples_, y, rowsOf(piece), to,
                         [this, piece] { return pieces_.shouldEnd(piece); });
    }

    bool deliver(int piece, int slot) override {
        if (d_.image) {
            rowsDone(d_.sink, d_.placement, piece * rowsEach_, rowsOf(piece));
            return true;
        }
        return giveBand(d_.sink, d_.layout, d_.failure, *slots_[static_cast<size_t>(slot)], rowsOf(piece));
    }

private:
    int rowsOf(int piece) const { return std::min(rowsEach_, d_.height() - piece * rowsEach_); }

    const Decoding& d_;
    const int rowsEach_;
    OrderedPieces pieces_;
    const SampleConverter samples_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::unique_ptr<Image>> slots_;  // for a sink that takes rows
};

enum class Threaded {
    NotTried,  // nothing was read: one pass reads the picture
    Decoded,
    Failed,    // the cause recorded
};

// Reads the picture on up to `threads` threads (`chosen`: see threadsFor)
// where the source reads at any position.
Threaded readOnThreads(const Decoding& d, DataSource& source, int threads, bool chosen) {
    int rowsEach = 0, count = 0;
    threads = threadsFor(d, threads, chosen, &rowsEach, &count);
    if (threads < 2) return Threaded::NotTried;
    // The source's own position belongs to the handle that read the
    // directory; each thread's handle reads at positions of its own. The
    // bytes are read, not mapped: a file far larger than the memory is
    // read through without its pages staying with the process.
    if (!source.readsAtAnyPosition() || source.size() <= 0) return Threaded::NotTried;
    const int window = d.image ? count : threads + 1;
    ThreadedPieces work(d, rowsEach, count, window);
    if (!work.prepare(source, threads, window)) {
        debugOutput('f', "no handle or buffers for %d threads, in one pass ", threads);
        return Threaded::NotTried;
    }
    const OrderedPiecesResult result = work.run();
    if (result.threads > 0) debugOutput('f', "%d pieces on %d threads ", count, result.threads);
    switch (result.outcome) {
        case OrderedPiecesResult::Outcome::Delivered: return Threaded::Decoded;
        case OrderedPiecesResult::Outcome::NoThreads: return Threaded::NotTried;
        case OrderedPiecesResult::Outcome::Stopped:
            recordReadFailure(d.failure, ReadFailureKind::Stopped, kStopped);
            return Threaded::Failed;
        case OrderedPiecesResult::Outcome::Refused: return Threaded::Failed;
        case OrderedPiecesResult::Outcome::Failed:
            recordDecodeFailure(work.connectionOf(result.failedWorker), d.failure);
            return Threaded::Failed;
    }
    return Threaded::Failed;
}

// Decodes the opened `tif` into the sink's picture or rows, on up to
// `threads` threads (`chosen`: see threadsFor); false with the cause
// recorded.
bool decode(TIFF* tif, Connection& c, int threads, bool chosen, ReadFailure* failure) {
    Layout layout;
    if (!takeLayout(tif, c, layout, failure)) return false;
    const PixelPlacement placement(layout.orientation, static_cast<int>(layout.width), static_cast<int>(layout.height));
    const int w = placement.uprightWidth();
    const int h = placement.uprightHeight();
    const bool byRows = takenByRows(layout, *c.sink);
    Image* const image = byRows ? nullptr : c.sink->startPicture(w, h, layout.format.components());
    if (byRows ? !c.sink->startRows(w, h, layout.format.components()) : !image) {
        recordOutOfMemory(failure, static_cast<unsigned>(w), static_cast<unsigned>(h));
        return false;
    }
    debugOutput('f', "Loading File %s (%4d x %4d)%s: ", c.source->name, w, h, byRows ? " row by row" : "");
    Geometry geometry;
    const Decoding d{layout, geometry, placement, image, *c.sink, failure};
    bool complete = takeGeometry(tif, layout, c.length, geometry, failure);
    if (complete) {
        const Threaded threaded = readOnThreads(d, *c.source, threads, chosen);
        complete = threaded == Threaded::NotTried ? readInOnePass(d, tif, c) : threaded == Threaded::Decoded;
    }
    debugOutput('f', "\n\n");
    if (!complete) {
        // A cause recorded already is kept.
        recordDecodeFailure(c, failure);
        return false;
    }
    uint32_t xmpBytes = 0;
    const void* xmp = nullptr;
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &xmpBytes, &xmp) && xmp) {
        std::string packet(static_cast<const char*>(xmp), xmpBytes);
        if (image)
            image->xmp = std::move(packet);
        else
            c.sink->pictureXmp(std::move(packet));
    }
    if (image && !placement.rowsStayRows()) c.sink->rowsReady(0, h);
    return true;
}

}  // namespace

bool TiffReader::readInto(DataSource& source, PictureSink& sink, ReadFailure* failure) {
    if (!source.open()) {
        recordReadFailure(failure, ReadFailureKind::CannotOpen, kCannotOpen);
        return false;
    }
    silenceLibraryOnce();
    Connection c{};
    c.source = &source;
    c.sink = &sink;
    c.length = source.size();
    unsigned char first;
    if (source.read(&first, 1) != 1 || source.seek(0, SEEK_SET) != 0) {
        source.close();
        recordReadFailure(failure, ReadFailureKind::Damaged, "The file is empty.");
        return false;
    }

    bool decoded = false;
    bool noMemory = false;
    TIFF* tif = openTiff(source.name, c, &noMemory);
    if (noMemory) {
        recordReadFailure(failure, ReadFailureKind::OutOfMemory, kNotEnoughMemory);
    } else if (!tif) {
        if (c.stopped)
            recordReadFailure(failure, ReadFailureKind::Stopped, kStopped);
        else if (c.endedEarly)
            recordReadFailure(failure, ReadFailureKind::Damaged, kFileEndsEarly);
        else
            recordReadFailuref(failure, ReadFailureKind::Damaged, "The TIFF file is damaged (%s).",
                               c.message[0] ? c.message : "no readable directory");
    } else {
        const int threads = threads_ > 0 ? threads_ : static_cast<int>(std::thread::hardware_concurrency());
        decoded = decode(tif, c, threads, threads_ > 0, failure);
        TIFFClose(tif);
    }
    source.close();
    return decoded;
}
