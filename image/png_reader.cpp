#include "image/png_reader.h"

#include <png.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "diag/message_output.h"
#include "image/polled_read.h"

namespace {

// Deflate turns at most 258 bytes into 2 bits: no PNG's filtered rows can
// exceed its file's length times this, whatever the file declares.
constexpr unsigned long long kMostExpansion = 1032;
constexpr size_t kSignatureBytes = 8;
const char kXmpKeyword[] = "XML:com.adobe.xmp";
// No picture in memory is wider than a signed 32-bit count of bytes.
constexpr png_uint_32 kLargestWidth = INT_MAX;
// A text or profile chunk inflates to at most this, and never beyond what
// its file could inflate to.
constexpr unsigned long long kLargestChunkBytes = 16ULL << 20;

png_alloc_size_t chunkLimit(long fileBytes) {
    if (fileBytes <= 0) return static_cast<png_alloc_size_t>(kLargestChunkBytes);
    const unsigned long long most = static_cast<unsigned long long>(fileBytes) * kMostExpansion;
    return static_cast<png_alloc_size_t>(most < kLargestChunkBytes ? most : kLargestChunkBytes);
}

// One decoding's state. libpng reaches it through its io and error
// pointers; it lives in PngReader::readInto.
struct Decoding {
    DataSource* source;
    PictureSink* sink;
    ReadFailure* failure;      // may be null
    Image* image;  // the sink's, once started
    bool endedEarly;
    bool stopped;  // the sink asked to stop
    char message[256];  // libpng's text for the error that ended the decoding
};

void readBytes(png_structp png, png_bytep out, size_t count) {
    auto* job = static_cast<Decoding*>(png_get_io_ptr(png));
    if (readPolled(*job->source, out, count, job->sink, job->stopped) == count) return;
    if (!job->stopped) job->endedEarly = true;
    png_error(png, job->stopped ? "stopped" : "the file ends early");
}

// Keeps the text and returns to decode(), which gives no image.
[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* job = static_cast<Decoding*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

// Damage libpng can recover from (an ancillary chunk's CRC, say) leaves the
// picture as it is; nothing goes to the terminal from a reader.
void onWarning(png_structp, png_const_charp) {}

// The XMP packet, if the file carries one; else empty.
std::string xmpOf(png_structp png, png_infop info) {
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(texts[i].key, kXmpKeyword) != 0 || !texts[i].text) continue;
        const size_t length = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE ? texts[i].itxt_length : texts[i].text_length;
        return std::string(texts[i].text, length);
    }
    return std::string();
}

// Checks the declared sizes before anything is allocated: bytes a picture
// in memory can hold (`byRows`: rows taken one by one), and a file long
// enough for the rows; false with the cause recorded.
bool sizesAcceptable(const Decoding& job, png_uint_32 width, png_uint_32 height, int fileChannels, int bitDepth,
                     int components, bool byRows) {
    // A picture held whole fits a signed 32-bit count of bytes; one taken
    // row by row needs that only of its rows.
    const unsigned long long rowPixels = static_cast<unsigned long long>(width) * static_cast<unsigned>(components);
    if (width == 0 || height == 0 || rowPixels > INT_MAX || (!byRows && rowPixels * height > INT_MAX)) {
        recordTooLarge(job.failure, width, height);
        return false;
    }
    const unsigned long long rowBytes = (static_cast<unsigned long long>(width) * fileChannels * bitDepth + 7) / 8;
    const unsigned long long filtered = (rowBytes + 1) * height;
    const long fileBytes = job.source->size();
    if (fileBytes > 0 && filtered / kMostExpansion > static_cast<unsigned long long>(fileBytes)) {
        recordReadFailuref(job.failure, ReadFailureKind::Damaged,
                           "The file is too short for the %u x %u pixels it declares.", width, height);
        return false;
    }
    return true;
}

// The rows of a plain picture, top row first, into the sink's own rows;
// called from decode(), whose setjmp catches libpng's errors.
bool decodeRows(Decoding& job, png_structp png, png_infop info, int w, int h) {
    debugOutput('f', "Loading File %s (%4d x %4d) row by row: ", job.source->name, w, h);
    for (int row = h - 1; row >= 0; --row) {
        if (job.sink->stopRequested()) {
            recordReadFailure(job.failure, ReadFailureKind::Stopped, kStopped);
            return false;
        }
        unsigned char* to = job.sink->nextRow();
        if (!to) {
            recordOutOfMemory(job.failure, static_cast<unsigned>(w), static_cast<unsigned>(h));
            return false;
        }
        png_read_row(png, to, nullptr);
        if (!job.sink->rowWritten()) {
            recordOutOfMemory(job.failure, static_cast<unsigned>(w), static_cast<unsigned>(h));
            return false;
        }
    }
    debugOutput('f', "\n\n");
    png_read_end(png, info);
    // Again with what followed the pixels, which may add the packet.
    job.sink->pictureXmp(xmpOf(png, info));
    return true;
}

// Decodes the opened `source`, past its signature, into job.image; false for
// no image, the cause in job.failure. libpng's errors come back here by
// longjmp, so nothing in this frame may need a destructor.
bool decode(Decoding& job, png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) {
        if (job.stopped)
            recordReadFailure(job.failure, ReadFailureKind::Stopped, kStopped);
        else if (job.endedEarly)
            recordReadFailure(job.failure, ReadFailureKind::Damaged, kFileEndsEarly);
        else
            recordReadFailuref(job.failure, ReadFailureKind::Damaged, "The PNG file is damaged (%s).", job.message);
        return false;
    }
    png_set_read_fn(png, &job, readBytes);
    png_set_sig_bytes(png, static_cast<int>(kSignatureBytes));
    // The library's own limits, in case a check of ours is ever missed: no
    // row wider than a picture in memory can be, and no text or profile
    // chunk that inflates beyond what the file could hold.
    png_set_user_limits(png, kLargestWidth, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, chunkLimit(job.source->size()));
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    const int fileChannels = png_get_channels(png, info);
    const bool transparentColour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparentColour;
    const bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
    // Judged before png_read_update_info, which sets aside the row buffers
    // for the declared width: luminance, RGB or RGBA, as made below.
    // An interlaced picture's rows are final only after the last pass, so
    // only a plain one can go row by row.
    const int outputComponents = alpha ? 4 : grey ? 1 : 3;
    const bool byRows = interlace == PNG_INTERLACE_NONE && width <= INT_MAX && height <= INT_MAX &&
                        job.sink->takesRows(static_cast<int>(width), static_cast<int>(height), outputComponents);
    if (!sizesAcceptable(job, width, height, fileChannels, bitDepth, outputComponents, byRows)) return false;

    // Palette to RGB, grey below 8 bits to 8, tRNS to an alpha channel.
    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8 || transparentColour) png_set_expand(png);
    if (bitDepth == 16) png_set_strip_16(png);
    // The program knows luminance, RGB and RGBA: grey with alpha goes RGBA.
    if (grey && alpha) png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int components = png_get_channels(png, info);
    if ((components != 1 && components != 3 && components != 4) ||
        png_get_rowbytes(png, info) != static_cast<size_t>(width) * static_cast<size_t>(components)) {
        recordReadFailure(job.failure, ReadFailureKind::Unsupported, "This kind of PNG picture is not supported.");
        return false;
    }

    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    if (byRows) {
        // Text chunks ahead of the pixels are known already: a sink may
        // want them before the rows (a picture shown while it loads).
        const std::string early = xmpOf(png, info);
        if (!early.empty()) job.sink->pictureXmp(early);
        if (job.sink->startRows(w, h, components)) return decodeRows(job, png, info, w, h);
        recordOutOfMemory(job.failure, width, height);
        return false;
    }
    job.image = job.sink->startPicture(w, h, components);
    if (!job.image) {
        recordOutOfMemory(job.failure, width, height);
        return false;
    }
    debugOutput('f', "Loading File %s (%4d x %4d): ", job.source->name, w, h);

    // The file gives the top row first; the Image keeps the bottom row first.
    // An interlaced picture fills every row once per pass, so its rows are
    // final only after the last pass.
    for (int pass = 0; pass < passes; ++pass) {
        for (int row = h - 1; row >= 0; --row) {
            if (job.sink->stopRequested()) {
                recordReadFailure(job.failure, ReadFailureKind::Stopped, kStopped);
                return false;
            }
            png_read_row(png, job.image->pixel(0, row), nullptr);
            if (passes == 1) job.sink->rowsReady(row, 1);
        }
    }
    debugOutput('f', "\n\n");
    // The end is read too: a file cut after its pixels is refused like any
    // other, and an XMP packet may follow the pixels.
    png_read_end(png, info);
    job.image->xmp = xmpOf(png, info);
    if (passes > 1) job.sink->rowsReady(0, h);
    return true;
}

// Reads and checks the signature; false with the cause recorded.
bool signatureMatches(DataSource& source, ReadFailure* failure) {
    unsigned char signature[kSignatureBytes];
    const size_t count = source.read(signature, sizeof signature);
    if (count == 0) {
        recordReadFailure(failure, ReadFailureKind::Damaged, "The file is empty.");
        return false;
    }
    if (count < sizeof signature && png_sig_cmp(signature, 0, count) == 0) {
        recordReadFailure(failure, ReadFailureKind::Damaged, kFileEndsEarly);
        return false;
    }
    if (count < sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
        recordReadFailure(failure, ReadFailureKind::Damaged, "This is not a PNG file: its first bytes are not a PNG signature.");
        return false;
    }
    return true;
}

}  // namespace

bool PngReader::readInto(DataSource& source, PictureSink& sink, ReadFailure* failure) {
    if (!source.open()) {
        recordReadFailure(failure, ReadFailureKind::CannotOpen, kCannotOpen);
        return false;
    }
    if (!signatureMatches(source, failure)) {
        source.close();
        return false;
    }
    Decoding job{};
    job.source = &source;
    job.sink = &sink;
    job.failure = failure;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool decoded = false;
    if (info)
        decoded = decode(job, png, info);
    else
        recordReadFailure(failure, ReadFailureKind::OutOfMemory, kNotEnoughMemory);
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    source.close();
    return decoded;
}
