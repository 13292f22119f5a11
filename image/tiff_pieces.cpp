/*
 * Works out how an opened TIFF stores its samples and reads the whole picture in one pass on the
 * calling thread. takeGeometry checks strip or tile sizes before any buffer is set aside.
 * readInOnePass then walks the picture a strip or a row of tiles at a time through readPiece. It
 * sends rows to the whole image, to a band, or straight to the sink, and tells the sink as rows
 * become final.
 */
#include "image/tiff_pieces.h"

#include <cstring>
#include <new>

namespace tiffread {

// Used only as a bound: 0 for an unlisted compression turns the tile-against-file check off.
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

bool takeGeometry(TIFF* tif, const Layout& layout, long fileBytes, Geometry& g, ReadFailure* failure) {
    g.tiled = TIFFIsTiled(tif) != 0;
    g.separate = layout.planar == PLANARCONFIG_SEPARATE && layout.samples > 1;
    g.planes = g.separate ? layout.format.samplesUsed() : 1;
    if (!g.tiled) {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // A missing or oversized count means one strip holds the whole picture.
        if (rowsPerStrip == 0 || rowsPerStrip > layout.height) rowsPerStrip = layout.height;
        g.rowsPerStrip = static_cast<int>(rowsPerStrip);
        g.rowBytes = TIFFScanlineSize64(tif);
        g.bufferBytes = TIFFStripSize64(tif);
        // False here records nothing: a strip buffer too small for its rows is left to the caller.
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
    // Example: an uncompressed 256 x 256 tile of 8-bit RGB needs 196608 bytes, so a 100000-byte
    // file fails; under LZW the bound is 196608 / 4096 = 48 bytes and it passes.
    if (expansion > 0 && fileBytes > 0 && g.bufferBytes / expansion > static_cast<unsigned long long>(fileBytes)) {
        recordReadFailuref(failure, ReadFailureKind::Damaged, "The file is too short for its %u x %u pixel tiles.",
                           tileWidth, tileHeight);
        return false;
    }
    // Clamped so that a tile wider or taller than the picture makes one piece of the picture's
    // size.
    g.tileWidth = static_cast<int>(tileWidth > layout.width ? layout.width : tileWidth);
    g.tileHeight = static_cast<int>(tileHeight > layout.height ? layout.height : tileHeight);
    return true;
}


bool giveBand(PictureSink& sink, const Layout& layout, ReadFailure* failure, const Image& band, int count) {
    const size_t rowBytes = static_cast<size_t>(band.width) * static_cast<size_t>(band.components);
    // The band keeps its top row last in memory, so picture row r is band row height - 1 - r.
    for (int r = 0; r < count; ++r)
        if (!giveRow(sink, layout, failure,
                     [&](unsigned char* to) { std::memcpy(to, band.pixel(0, band.height - 1 - r), rowBytes); }))
            return false;
    return true;
}


void rowsDone(PictureSink& sink, const PixelPlacement& placement, int firstRow, int count) {
    if (!placement.rowsStayRows()) return;
    const int a = placement.imageRowOf(firstRow);
    const int b = placement.imageRowOf(firstRow + count - 1);
    // imageRowOf may put later file rows on lower image rows; the range starts at the smaller end,
    // so file rows 0 to 9 placed on image rows 99 to 90 give rowsReady(90, 10).
    sink.rowsReady(a < b ? a : b, count);
}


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
    // Strips already come as whole rows in order, so without an image only tiles need a band.
    if (!d.image && d.geometry.tiled) {
        band.reset(new (std::nothrow) Image(static_cast<int>(d.layout.width), rowsEach, d.layout.format.components(), 1));
        if (!band || !band->valid()) {
            recordOutOfMemory(d.failure, d.layout.width, d.layout.height);
            return false;
        }
    }
    // A stop seen here is recorded at once; one that ends a libtiff read is not recorded here.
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
        // Done for every piece, tiled or not, so band rows count from the piece's first file row.
        toBand.startAt(y);
        if (readPiece(reader, d.layout, d.geometry, samples, y, rows, to, stopped) != PieceOutcome::Done) return false;
        if (d.image)
            rowsDone(d.sink, d.placement, y, rows);
        else if (band && !giveBand(d.sink, d.layout, d.failure, *band, rows))
            return false;
    }
    return true;
}

}  // namespace tiffread
