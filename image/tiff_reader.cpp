/*
 * Reads the first page of a TIFF through libtiff into a PictureSink. readInto opens the source,
 * rejects an empty file, opens a libtiff handle with openTiff and passes it to decode. decode
 * calls takeLayout to read and vet the directory into a Layout, then opens the destination as
 * either one whole Image or a run of rows. It tries readOnThreads and falls back to readInOnePass
 * when threads were not tried. Every refusal records its cause in `failure` and returns false, and
 * once the source has opened it is closed on every path.
 */
#include "image/tiff_reader.h"

#include <tiffio.h>

#include <climits>
#include <cstdio>
#include <string>
#include <thread>

#include "diag/message_output.h"
#include "image/pixel_placement.h"
#include "image/tiff_connection.h"
#include "image/tiff_pieces.h"
#include "image/tiff_pixels.h"
#include "image/tiff_threads.h"

namespace {

using namespace tiffread;

// Colour, alpha and a few extra channels; more is no photograph, and every
// sample costs strip buffer for nothing.
constexpr uint16_t kMostSamples = 8;

// Records an Unsupported cause and yields false, for "return refuse(...)".
#define refuse(failure, ...) (recordReadFailuref(failure, ReadFailureKind::Unsupported, __VA_ARGS__), false)

// Whether the picture goes row by row into `sink`: only a picture stored
// upright gives its rows top row first.
bool takenByRows(const Layout& layout, PictureSink& sink) {
    // Rows go out top first only for ORIENTATION_TOPLEFT; the INT_MAX limits keep the casts to int
    // exact before the sink is asked.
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
    // Without the tag, three or more samples are taken as RGB and fewer as min-is-black grey.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

    if (sampleFormat == SAMPLEFORMAT_IEEEFP)
        return refuse(failure, "TIFF pictures of floating-point samples (%u bits) are not supported.", layout.bits);
    if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID)
        return refuse(failure, "TIFF pictures of sample format %u are not supported: only unsigned integers.",
                      sampleFormat);
    // Only the two depths convertTiffPixels reads get through.
    if (layout.bits != 8 && layout.bits != 16)
        return refuse(failure, "TIFF pictures of %u bits a sample are not supported: only 8 and 16.", layout.bits);
    if (layout.samples > kMostSamples)
        return refuse(failure, "TIFF pictures of %u samples a pixel are not supported.", layout.samples);
    // A scheme with no codec in this libtiff build is refused as Unsupported here, rather than
    // failing later as damage.
    if (!TIFFIsCODECConfigured(layout.compression))
        return refuse(failure, "TIFF pictures compressed with scheme %u are not supported.", layout.compression);

    using L = TiffPixelFormat::Layout;
    TiffPixelFormat& f = layout.format;
    f.sixteenBits = layout.bits == 16;
    int colourSamples = 1;
    switch (photometric) {
        // Min-is-white only sets the inversion flag and then shares the Grey layout with
        // min-is-black.
        case PHOTOMETRIC_MINISWHITE: f.minIsWhite = true; [[fallthrough]];
        case PHOTOMETRIC_MINISBLACK: f.layout = L::Grey; break;
        case PHOTOMETRIC_RGB: f.layout = L::Rgb; colourSamples = 3; break;
        case PHOTOMETRIC_YCBCR:
            // libtiff's JPEG codec hands out RGB; other YCbCr data would need
            // its subsampling undone here.
            if (layout.compression != COMPRESSION_JPEG)
                return refuse(failure, "TIFF pictures of YCbCr samples are not supported unless JPEG-compressed (%u).",
                              layout.compression);
            // libtiff's JPEG codec hands out RGB once this pseudo-tag is set; jpegToRgb lets each
            // thread's own handle set it too.
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            layout.jpegToRgb = true;
            f.layout = L::Rgb;
            colourSamples = 3;
            break;
        case PHOTOMETRIC_PALETTE: {
            // Indices must be 8-bit so that every index falls within the 256 colour-map entries
            // convert reads.
            if (layout.bits != 8)
                return refuse(failure, "Palette TIFF pictures of %u bits a sample are not supported: only 8.", layout.bits);
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            // A palette picture lacking any of the three colour maps is damaged rather than
            // unsupported.
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) {
                recordReadFailure(failure, ReadFailureKind::Damaged, "The palette TIFF file has no palette.");
                return false;
            }
            f.layout = L::Palette;
            // These pointers come from libtiff's directory, so they hold only while `tif` stays
            // open.
            f.palette[0] = red;
            f.palette[1] = green;
            f.palette[2] = blue;
            break;
        }
        default:
            return refuse(failure, "TIFF pictures of photometric interpretation %u (such as CMYK or Lab) are not supported.",
                          photometric);
    }
    // Fewer samples than the colour needs, such as RGB declaring 2, is taken as damage.
    if (layout.samples < colourSamples) {
        recordReadFailuref(failure, ReadFailureKind::Damaged, "The TIFF file declares %u samples a pixel for its colours.",
                           layout.samples);
        return false;
    }
    // Only a first extra sample marked as alpha adds an alpha layout; any other extras leave the
    // colour layout as it is, and palette pictures skip this test.
    if (layout.samples > colourSamples && f.layout != L::Palette) {
        uint16_t extraCount = 0;
        uint16_t* extras = nullptr;
        if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras) && extraCount > 0 && extras &&
            (extras[0] == EXTRASAMPLE_ASSOCALPHA || extras[0] == EXTRASAMPLE_UNASSALPHA)) {
            f.layout = f.layout == L::Grey ? L::GreyAlpha : L::RgbAlpha;
            f.associatedAlpha = extras[0] == EXTRASAMPLE_ASSOCALPHA;
            // Points the alpha slot at the first extra sample: GreyAlpha sets sampleIndex[1] = 1,
            // RgbAlpha sets sampleIndex[3] = 3.
            layout.sampleIndex[f.samplesUsed() - 1] = colourSamples;
        }
    }

    // Sizes: the upright picture must fit a signed 32-bit byte count (only
    // its rows, for a sink that takes it row by row), and the file must be
    // long enough for what it declares, before anything is
    // allocated for it.
    const unsigned long long pixels = static_cast<unsigned long long>(layout.width) * layout.height;
    // rowBytes counts output bytes a row: 20000 RGB pixels give 60000.
    const unsigned long long rowBytes = static_cast<unsigned long long>(layout.width) * static_cast<unsigned>(f.components());
    if (layout.width == 0 || layout.height == 0 || rowBytes > INT_MAX || layout.height > INT_MAX ||
        (!takenByRows(layout, *c.sink) && pixels * static_cast<unsigned>(f.components()) > INT_MAX)) {
        // Orientations 5 to 8 swap width and height, so the size reported is the upright one.
        const bool swapped = layout.orientation >= 5 && layout.orientation <= 8;
        recordTooLarge(failure, swapped ? layout.height : layout.width, swapped ? layout.width : layout.height);
        return false;
    }
    const unsigned long long expansion = mostExpansion(layout.compression);
    const unsigned long long decodedBytes = pixels * layout.samples * layout.bits / 8;
    // Example: 10000 x 10000 pixels of three 8-bit samples decode to 300000000 bytes, so a bound
    // of 1000 needs a file of at least 300000 bytes. A zero bound or a length of 0 or less skips
    // the test.
    if (expansion > 0 && c.length > 0 && decodedBytes / expansion > static_cast<unsigned long long>(c.length)) {
        recordReadFailuref(failure, ReadFailureKind::Damaged, "The file is too short for the %u x %u pixels it declares.",
                           layout.width, layout.height);
        return false;
    }
    return true;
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
    // The packet is a tag of the directory, known before the pixels: a sink
    // taking rows gets it first, to lay the picture out by it.
    uint32_t xmpBytes = 0;
    const void* xmp = nullptr;
    // The packet is available before any pixel is decoded, since it is a directory tag.
    const bool hasXmp = TIFFGetField(tif, TIFFTAG_XMLPACKET, &xmpBytes, &xmp) && xmp;
    if (byRows && hasXmp) c.sink->pictureXmp(std::string(static_cast<const char*>(xmp), xmpBytes));
    Image* const image = byRows ? nullptr : c.sink->startPicture(w, h, layout.format.components());
    // Either start failing, startRows refused or no Image returned, is reported as out of memory
    // for the upright w by h.
    if (byRows ? !c.sink->startRows(w, h, layout.format.components()) : !image) {
        recordOutOfMemory(failure, static_cast<unsigned>(w), static_cast<unsigned>(h));
        return false;
    }
    debugOutput('f', "Loading File %s (%4d x %4d)%s: ", c.source->name, w, h, byRows ? " row by row" : "");
    Geometry geometry;
    const Decoding d{layout, geometry, placement, image, *c.sink, failure};
    // takeGeometry must succeed before any pixel is read; its failure skips decoding but still
    // reaches the failure path below.
    bool complete = takeGeometry(tif, layout, c.length, geometry, failure);
    if (complete) {
        const Threaded threaded = readOnThreads(d, *c.source, threads, chosen);
        // NotTried means the threads read nothing, so one pass decodes the picture; Failed has
        // already recorded its cause.
        complete = threaded == Threaded::NotTried ? readInOnePass(d, tif, c) : threaded == Threaded::Decoded;
    }
    debugOutput('f', "\n\n");
    if (!complete) {
        // A cause recorded already is kept.
        recordDecodeFailure(c, failure);
        return false;
    }
    // A whole picture gets its XMP only once decoding completed.
    if (image && hasXmp) image->xmp.assign(static_cast<const char*>(xmp), xmpBytes);
    // When the placement does not keep rows as rows, the finished picture's rows are announced in
    // one call covering all h rows.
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
    // The length bounds the size test in takeLayout; the one-byte read then seeks back to 0 so
    // libtiff starts at the header.
    c.length = source.size();
    unsigned char first;
    // An unreadable first byte or a failed rewind is reported as an empty file.
    if (source.read(&first, 1) != 1 || source.seek(0, SEEK_SET) != 0) {
        source.close();
        recordReadFailure(failure, ReadFailureKind::Damaged, "The file is empty.");
        return false;
    }

    bool decoded = false;
    bool noMemory = false;
    TIFF* tif = openTiff(source.name, c, &noMemory);
    // Out of memory takes precedence over every other cause of a failed open.
    if (noMemory) {
        recordReadFailure(failure, ReadFailureKind::OutOfMemory, kNotEnoughMemory);
    } else if (!tif) {
        // Without a handle, the cause is a stop request, then a file ending early, then libtiff's
        // captured message, with a fixed text when no message was captured.
        if (c.stopped)
            recordReadFailure(failure, ReadFailureKind::Stopped, kStopped);
        else if (c.endedEarly)
            recordReadFailure(failure, ReadFailureKind::Damaged, kFileEndsEarly);
        else
            recordReadFailuref(failure, ReadFailureKind::Damaged, "The TIFF file is damaged (%s).",
                               c.message[0] ? c.message : "no readable directory");
    } else {
        // threads_ 0 asks for the core count with chosen false, so threads are used only where
        // worthwhile; a hardware_concurrency of 0 leads to one pass.
        const int threads = threads_ > 0 ? threads_ : static_cast<int>(std::thread::hardware_concurrency());
        decoded = decode(tif, c, threads, threads_ > 0, failure);
        TIFFClose(tif);
    }
    source.close();
    return decoded;
}
