#include "image/tga_reader.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "diag/message_output.h"
#include "image/polled_read.h"

namespace {

constexpr long kHeaderBytes = 18;
constexpr long kSizeFieldsOffset = 12;
constexpr unsigned char kTopToBottom = 0x20;  // image descriptor bit 5

// Swaps the first and third byte of every pixel of a row: the file keeps
// blue before red, the Image red before blue.
void swapRedAndBlue(unsigned char* row, int width, int components) {
    for (int x = 0; x < width; ++x, row += components) std::swap(row[0], row[2]);
}

// The reason for a file of a kind this reader does not decode.
void refuseType(int colourMapType, int imageType, ReadFailure* failure) {
    if (imageType == 9 || imageType == 10 || imageType == 11)
        recordReadFailuref(failure, ReadFailureKind::Unsupported,
                           "Run-length coded TGA pictures (type %d) are not supported: only uncompressed ones.",
                           imageType);
    else if (colourMapType != 0 || imageType == 1)
        recordReadFailure(failure, ReadFailureKind::Unsupported, "Colour-mapped TGA pictures are not supported.");
    else
        recordReadFailuref(failure, ReadFailureKind::Unsupported,
                           "TGA pictures of type %d are not supported: only types 2 (true colour) and 3 (grey).",
                           imageType);
}

}  // namespace

bool TgaReader::readInto(DataSource& source, PictureSink& sink, ReadFailure* failure) {
    if (!source.open()) {
        recordReadFailure(failure, ReadFailureKind::CannotOpen, kCannotOpen);
        return false;
    }

    // Every header byte used must have arrived: a file cut short inside the
    // header gives no image.
    unsigned char start[3];
    unsigned char sizes[6];
    if (source.read(start, sizeof start) != sizeof start || source.seek(kSizeFieldsOffset, SEEK_SET) != 0 ||
        source.read(sizes, sizeof sizes) != sizeof sizes) {
        source.close();
        recordReadFailure(failure, ReadFailureKind::Damaged, kFileEndsEarly);
        return false;
    }
    const int idLength = start[0];
    const int colourMapType = start[1];
    const int imageType = start[2];
    const int width = sizes[0] | sizes[1] << 8;
    const int height = sizes[2] | sizes[3] << 8;
    const int depth = sizes[4];
    const int descriptor = sizes[5];

    if (colourMapType != 0 || (imageType != 2 && imageType != 3)) {
        debugOutput('f', "%s is not a  *.tga File\n", source.name);
        source.close();
        refuseType(colourMapType, imageType, failure);
        return false;
    }
    if (depth != 8 && depth != 24 && depth != 32) {
        source.close();
        recordReadFailuref(failure, ReadFailureKind::Unsupported,
                           "TGA pictures of %d bits a pixel are not supported: only 8, 24 and 32.", depth);
        return false;
    }

    // The pixel block follows the image ID field. Its size is checked against
    // a signed 32-bit count and, where the source knows its length, against
    // the bytes there are, before anything is allocated for it.
    const int components = depth / 8;
    const long long blockBytes = static_cast<long long>(width) * height * components;
    const long blockStart = kHeaderBytes + idLength;
    const long sourceBytes = source.size();
    if (blockBytes == 0) {
        source.close();
        recordReadFailuref(failure, ReadFailureKind::Damaged, "The TGA file declares a picture of %d x %d pixels.", width,
                           height);
        return false;
    }
    if (blockBytes > INT_MAX) {
        source.close();
        recordTooLarge(failure, static_cast<unsigned>(width), static_cast<unsigned>(height));
        return false;
    }
    if ((sourceBytes > 0 && blockStart + blockBytes > sourceBytes) || source.seek(blockStart, SEEK_SET) != 0) {
        source.close();
        recordReadFailure(failure, ReadFailureKind::Damaged, kFileEndsEarly);
        return false;
    }

    Image* const image = sink.startPicture(width, height, components);
    if (!image) {
        source.close();
        recordOutOfMemory(failure, static_cast<unsigned>(width), static_cast<unsigned>(height));
        return false;
    }
    // Row by row, so that a stop is seen within a row's time and every row
    // is handed on as soon as it is final: the file's first row is the
    // picture's bottom one unless the descriptor says top to bottom.
    const bool topDown = (descriptor & kTopToBottom) != 0;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(components);
    bool stopped = false;
    for (int i = 0; i < height; ++i) {
        const int y = topDown ? height - 1 - i : i;
        unsigned char* row = image->pixel(0, y);
        if (readPolled(source, row, rowBytes, &sink, stopped) != rowBytes) {
            source.close();
            if (stopped)
                recordReadFailure(failure, ReadFailureKind::Stopped, kStopped);
            else
                recordReadFailure(failure, ReadFailureKind::Damaged, kFileEndsEarly);
            return false;
        }
        if (components > 1) swapRedAndBlue(row, width, components);
        sink.rowsReady(y, 1);
    }
    source.close();
    return true;
}
