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
#include <vector>

#include "diag/message_output.h"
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

// Reads the picture strip by strip or tile by tile into `image`, or, where
// `image` is null, row by row into the sink (see takenByRows).
class PixelReader {
public:
    PixelReader(TIFF* tif, const Layout& layout, long fileBytes, Image* image, PictureSink& sink,
                ReadFailure* failure)
        : tif_(tif),
          fileBytes_(fileBytes),
          layout_(layout),
          image_(image),
          sink_(sink),
          failure_(failure),
          placement_(layout.orientation, static_cast<int>(layout.width), static_cast<int>(layout.height)),
          separate_(layout.planar == PLANARCONFIG_SEPARATE && layout.samples > 1),
          bytesPerSample_(layout.bits / 8) {}

    // False with the cause recorded, or left to the caller when libtiff said why.
    bool readStrips();
    bool readTiles();

private:
    // One buffer per plane that is read: one for contiguous samples.
    bool makeBuffers(unsigned long long bytesEach);
    bool stopped();
    void rowsDone(int firstFileRow, int count);
    // Converts a run of `count` file pixels starting at file (x, y);
    // `origins` point at the run's first pixel in each used plane or, for
    // contiguous samples, at its first byte.
    void place(const unsigned char* const origins[4], int x, int y, int count);
    // The same run converted to `to`, left to right.
    void convert(const unsigned char* const origins[4], int count, unsigned char* to);
    // Gives the sink the next row from the top, converted from the file's
    // row at `origins`; false when the sink's memory ran out.
    bool giveRow(const unsigned char* const origins[4], int count);
    // Gives the sink the band's rows from its top, `count` of them.
    bool giveBand(const Image& band, int count);

    TIFF* tif_;
    const long fileBytes_;  // 0 when unknown
    const Layout& layout_;
    Image* image_;  // null: rows go to the sink
    PictureSink& sink_;
    ReadFailure* failure_;
    PixelPlacement placement_;
    bool separate_;
    int bytesPerSample_;
    std::vector<std::unique_ptr<unsigned char[]>> buffers_;
};

bool PixelReader::makeBuffers(unsigned long long bytesEach) {
    const int count = separate_ ? layout_.format.samplesUsed() : 1;
    for (int i = 0; i < count; ++i) {
        buffers_.emplace_back(new (std::nothrow) unsigned char[static_cast<size_t>(bytesEach)]);
        if (!buffers_.back()) {
            recordOutOfMemory(failure_, layout_.width, layout_.height);
            return false;
        }
    }
    return true;
}

bool PixelReader::stopped() {
    if (!sink_.stopRequested()) return false;
    recordReadFailure(failure_, ReadFailureKind::Stopped, kStopped);
    return true;
}

void PixelReader::rowsDone(int firstFileRow, int count) {
    // Rows that stay rows are final as soon as their band is read; a turned
    // picture's rows are only complete at the end.
    if (!placement_.rowsStayRows()) return;
    const int a = placement_.imageRowOf(firstFileRow);
    const int b = placement_.imageRowOf(firstFileRow + count - 1);
    sink_.rowsReady(a < b ? a : b, count);
}

void PixelReader::place(const unsigned char* const origins[4], int x, int y, int count) {
    const unsigned char* channels[4];
    int step;
    if (separate_) {
        for (int s = 0; s < 4; ++s) channels[s] = origins[s < layout_.format.samplesUsed() ? s : 0];
        step = 1;
    } else {
        for (int s = 0; s < 4; ++s) channels[s] = origins[0] + layout_.sampleIndex[s] * bytesPerSample_;
        step = layout_.samples;
    }
    convertTiffPixels(layout_.format, channels, step, count, placement_.address(*image_, x, y),
                      placement_.stepAlongRow(*image_));
}

void PixelReader::convert(const unsigned char* const origins[4], int count, unsigned char* to) {
    const unsigned char* channels[4];
    int step;
    if (separate_) {
        for (int s = 0; s < 4; ++s) channels[s] = origins[s < layout_.format.samplesUsed() ? s : 0];
        step = 1;
    } else {
        for (int s = 0; s < 4; ++s) channels[s] = origins[0] + layout_.sampleIndex[s] * bytesPerSample_;
        step = layout_.samples;
    }
    convertTiffPixels(layout_.format, channels, step, count, to, layout_.format.components());
}

bool PixelReader::giveRow(const unsigned char* const origins[4], int count) {
    unsigned char* to = sink_.nextRow();
    if (!to) {
        recordOutOfMemory(failure_, layout_.width, layout_.height);
        return false;
    }
    convert(origins, count, to);
    if (sink_.rowWritten()) return true;
    recordOutOfMemory(failure_, layout_.width, layout_.height);
    return false;
}

bool PixelReader::giveBand(const Image& band, int count) {
    const size_t rowBytes = static_cast<size_t>(band.width) * static_cast<size_t>(band.components);
    for (int r = 0; r < count; ++r) {
        unsigned char* to = sink_.nextRow();
        if (!to) {
            recordOutOfMemory(failure_, layout_.width, layout_.height);
            return false;
        }
        std::memcpy(to, band.pixel(0, band.height - 1 - r), rowBytes);
        if (!sink_.rowWritten()) {
            recordOutOfMemory(failure_, layout_.width, layout_.height);
            return false;
        }
    }
    return true;
}

bool PixelReader::readStrips() {
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > layout_.height) rowsPerStrip = layout_.height;
    const uint64_t rowBytes = TIFFScanlineSize64(tif_);
    const uint64_t stripBytes = TIFFStripSize64(tif_);
    const int planes = separate_ ? layout_.format.samplesUsed() : 1;
    if (rowBytes == 0 || stripBytes < rowBytes * rowsPerStrip || !makeBuffers(stripBytes)) return false;
    const int width = static_cast<int>(layout_.width);
    const int height = static_cast<int>(layout_.height);
    for (int y0 = 0; y0 < height; y0 += static_cast<int>(rowsPerStrip)) {
        if (stopped()) return false;
        const int rows = std::min(static_cast<int>(rowsPerStrip), height - y0);
        const tmsize_t wanted = static_cast<tmsize_t>(rowBytes * static_cast<uint64_t>(rows));
        for (int p = 0; p < planes; ++p) {
            const uint16_t plane = static_cast<uint16_t>(separate_ ? layout_.sampleIndex[p] : 0);
            const uint32_t strip = TIFFComputeStrip(tif_, static_cast<uint32_t>(y0), plane);
            if (TIFFReadEncodedStrip(tif_, strip, buffers_[static_cast<size_t>(p)].get(), wanted) < wanted) return false;
        }
        for (int r = 0; r < rows; ++r) {
            const unsigned char* origins[4];
            for (int p = 0; p < 4; ++p)
                origins[p] = buffers_[static_cast<size_t>(p < planes ? p : 0)].get() + static_cast<size_t>(r) * rowBytes;
            if (!image_) {
                if (!giveRow(origins, width)) return false;
                continue;
            }
            place(origins, 0, y0 + r, width);
        }
        if (image_) rowsDone(y0, rows);
    }
    return true;
}

bool PixelReader::readTiles() {
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileHeight);
    const uint64_t tileRowBytes = TIFFTileRowSize64(tif_);
    const uint64_t tileBytes = TIFFTileSize64(tif_);
    if (tileWidth == 0 || tileHeight == 0 || tileRowBytes == 0 || tileBytes < tileRowBytes * tileHeight) return false;
    if (tileBytes > kLargestTileBytes) {
        recordReadFailuref(failure_, ReadFailureKind::Unsupported, "TIFF tiles of %u x %u pixels are not supported.",
                           tileWidth, tileHeight);
        return false;
    }
    // A tile far larger than its picture is set aside only when the file
    // could fill it.
    const unsigned long long expansion = mostExpansion(layout_.compression);
    if (expansion > 0 && fileBytes_ > 0 && tileBytes / expansion > static_cast<unsigned long long>(fileBytes_)) {
        recordReadFailuref(failure_, ReadFailureKind::Damaged, "The file is too short for its %u x %u pixel tiles.",
                           tileWidth, tileHeight);
        return false;
    }
    if (!makeBuffers(tileBytes)) return false;
    const int planes = separate_ ? layout_.format.samplesUsed() : 1;
    const int width = static_cast<int>(layout_.width);
    const int height = static_cast<int>(layout_.height);
    const int tw = static_cast<int>(tileWidth > layout_.width ? layout_.width : tileWidth);
    const int th = static_cast<int>(tileHeight > layout_.height ? layout_.height : tileHeight);
    // Rows taken one by one are whole only once a row of tiles is read: it
    // is gathered in a band first.
    std::unique_ptr<Image> band;
    if (!image_) {
        band.reset(new (std::nothrow) Image(width, th, layout_.format.components(), 1));
        if (!band || !band->valid()) {
            recordOutOfMemory(failure_, layout_.width, layout_.height);
            return false;
        }
    }
    for (int y0 = 0; y0 < height; y0 += th) {
        const int rows = std::min(th, height - y0);
        for (int x0 = 0; x0 < width; x0 += tw) {
            if (stopped()) return false;
            const int columns = std::min(tw, width - x0);
            for (int p = 0; p < planes; ++p) {
                const uint16_t plane = static_cast<uint16_t>(separate_ ? layout_.sampleIndex[p] : 0);
                const uint32_t tile = TIFFComputeTile(tif_, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), 0, plane);
                if (TIFFReadEncodedTile(tif_, tile, buffers_[static_cast<size_t>(p)].get(), static_cast<tmsize_t>(tileBytes)) <
                    static_cast<tmsize_t>(tileBytes))
                    return false;
            }
            for (int r = 0; r < rows; ++r) {
                const unsigned char* origins[4];
                for (int p = 0; p < 4; ++p)
                    origins[p] = buffers_[static_cast<size_t>(p < planes ? p : 0)].get() + static_cast<size_t>(r) * tileRowBytes;
                if (band)
                    convert(origins, columns, band->pixel(x0, th - 1 - r));
                else
                    place(origins, x0, y0 + r, columns);
            }
        }
        if (band) {
            if (!giveBand(*band, rows)) return false;
        } else {
            rowsDone(y0, rows);
        }
    }
    return true;
}

// Decodes the opened `tif` into a new picture; null with the cause recorded.
bool decode(TIFF* tif, Connection& c, ReadFailure* failure) {
    Layout layout;
    if (!takeLayout(tif, c, layout, failure)) return false;
    // A tiled file must have its tile sizes; tile sizes are multiples of 16
    // in valid files, but only their being there matters here.
    const bool tiled = TIFFIsTiled(tif) != 0;
    const PixelPlacement placement(layout.orientation, static_cast<int>(layout.width), static_cast<int>(layout.height));
    const int w = placement.uprightWidth();
    const int h = placement.uprightHeight();
    const bool byRows = takenByRows(layout, *c.sink);
    // The packet is a tag of the directory, known before the pixels: a sink
    // taking rows gets it first, to lay the picture out by it.
    uint32_t xmpBytes = 0;
    const void* xmp = nullptr;
    const bool hasXmp = TIFFGetField(tif, TIFFTAG_XMLPACKET, &xmpBytes, &xmp) && xmp;
    if (byRows && hasXmp) c.sink->pictureXmp(std::string(static_cast<const char*>(xmp), xmpBytes));
    Image* const image = byRows ? nullptr : c.sink->startPicture(w, h, layout.format.components());
    if (byRows ? !c.sink->startRows(w, h, layout.format.components()) : !image) {
        recordOutOfMemory(failure, static_cast<unsigned>(w), static_cast<unsigned>(h));
        return false;
    }
    debugOutput('f', "Loading File %s (%4d x %4d)%s: ", c.source->name, w, h, byRows ? " row by row" : "");
    PixelReader pixels(tif, layout, c.length, image, *c.sink, failure);
    const bool complete = tiled ? pixels.readTiles() : pixels.readStrips();
    debugOutput('f', "\n\n");
    if (!complete) {
        if (c.stopped)
            recordReadFailure(failure, ReadFailureKind::Stopped, kStopped);
        else if (c.endedEarly)
            recordReadFailure(failure, ReadFailureKind::Damaged, kFileEndsEarly);
        else if (c.message[0])
            recordReadFailuref(failure, ReadFailureKind::Damaged, "The TIFF file is damaged (%s).", c.message);
        else
            recordReadFailure(failure, ReadFailureKind::Damaged, "The TIFF file is damaged.");
        return false;
    }
    if (image && hasXmp) image->xmp.assign(static_cast<const char*>(xmp), xmpBytes);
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
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        source.close();
        recordReadFailure(failure, ReadFailureKind::OutOfMemory, kNotEnoughMemory);
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &c);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &c);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kLibraryAllocationLimit);
    // "m": no memory mapping, every byte comes through readProc.
    TIFF* tif = TIFFClientOpenExt(source.name, "rm", &c, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                  unmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tif) {
        if (c.stopped)
            recordReadFailure(failure, ReadFailureKind::Stopped, kStopped);
        else if (c.endedEarly)
            recordReadFailure(failure, ReadFailureKind::Damaged, kFileEndsEarly);
        else
            recordReadFailuref(failure, ReadFailureKind::Damaged, "The TIFF file is damaged (%s).",
                               c.message[0] ? c.message : "no readable directory");
    } else {
        decoded = decode(tif, c, failure);
        TIFFClose(tif);
    }
    source.close();
    return decoded;
}
