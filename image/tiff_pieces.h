#pragma once
// The parts of a TIFF decoding shared by its one pass and its threads: the
// file's layout and how it stores its samples, turning them into the
// picture's pixels, where a piece of the picture (whole strips, or a row of
// tiles) goes, and reading a piece through one libtiff handle.
#include <tiffio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/image.h"
#include "image/ordered_pieces.h"
#include "image/picture_sink.h"
#include "image/pixel_placement.h"
#include "image/read_failure.h"
#include "image/tiff_connection.h"
#include "image/tiff_pixels.h"

namespace tiffread {

// A tile larger than this is no tile a panorama tool writes.
constexpr unsigned long long kLargestTileBytes = 64ULL << 20;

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
unsigned long long mostExpansion(uint16_t compression);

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
            // libtiff may report a damaged piece as read in full while its
            // decoder filled only part of it: the rest must not be whatever
            // the buffer held before, which would differ with the order the
            // pieces were read in (and from thread to thread).
            std::memset(to, 0, static_cast<size_t>(g_.bufferBytes));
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

// Fills `g` from the opened `tif`; false with the cause recorded, or left
// to the caller when libtiff said why.
bool takeGeometry(TIFF* tif, const Layout& layout, long fileBytes, Geometry& g, ReadFailure* failure);

// Hands the sink the top `count` rows of `band`.
bool giveBand(PictureSink& sink, const Layout& layout, ReadFailure* failure, const Image& band, int count);

// Tells the sink of a whole picture that file rows [firstRow, firstRow +
// count) are final: at once where rows stay rows; a turned picture's rows are
// only complete at the end.
void rowsDone(PictureSink& sink, const PixelPlacement& placement, int firstRow, int count);

// Reads the picture in one pass on the calling thread through the opened
// `tif`, from the top; false with the cause recorded, or left to the caller
// when libtiff said why.
bool readInOnePass(const Decoding& d, TIFF* tif, const Connection& c);

}  // namespace tiffread
