#pragma once
// Small pictures made inside the tests: TGA files byte by byte, JPEG files
// with libjpeg's compressor, a reference JPEG decode made with libjpeg
// directly, and sources for the cases the program's own do not cover.
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image/data_source.h"
#include "image/image.h"
#include "tests/support/temporary_directory.h"

using Bytes = std::vector<unsigned char>;

// ---- TGA

struct TgaHeader {
    int colourMapType = 0;
    int imageType = 2;
    int width = 1;
    int height = 1;
    int depth = 24;
    int descriptor = 0;
};

// The 18-byte header, then `id` (its length goes into byte 0), then `pixels`.
Bytes makeTga(const TgaHeader& header, const Bytes& pixels, const Bytes& id = {});

// ---- JPEG

struct JpegOptions {
    int width = 16;
    int height = 16;
    J_COLOR_SPACE input = JCS_RGB;  // JCS_GRAYSCALE, JCS_RGB, JCS_CMYK or JCS_UNKNOWN
    int inputComponents = 3;
    J_COLOR_SPACE file = JCS_YCbCr;  // colour space stored in the file
    bool progressive = false;
    int restartRows = 0;
    int lumaSampling = 2;         // 2: 4:2:0, 1: 4:4:4
    bool adobeMarker = true;      // for CMYK and YCCK files
    size_t extraMarkerBytes = 0;  // an APP2 marker the decoder skips
};

// Packed test pixels, top row first, `components` bytes each, varied enough
// that every channel matters.
Bytes testPixels(int width, int height, int components);

// A JPEG file of `pixels` (top row first) written with libjpeg.
Bytes makeJpeg(const JpegOptions& options, const Bytes& pixels);

struct ReferenceDecode {
    int width = 0;
    int height = 0;
    int components = 0;  // libjpeg's output: 1, 3, or 4 (CMYK)
    bool adobeMarker = false;
    Bytes rows;          // top row first, packed
};

// What libjpeg itself makes of `jpeg`, with its default parameters.
ReferenceDecode referenceDecode(const Bytes& jpeg);

// The reference turned into RGB as a viewer must show it: CMYK inverted when
// the file has an Adobe marker, plain otherwise.
Bytes cmykReferenceAsRgb(const ReferenceDecode& reference);

// The picture's rows from the top, without padding: row `height - 1` of the
// Image first, since Image rows go bottom-up.
Bytes rowsTopDown(const Image& image);

// A valid baseline grey JPEG of width x height flat mid-grey pixels, made by
// hand in about two bits a block: each table has a single one-bit code, so
// every block is a zero DC difference and an end of block. A file that
// really fills a picture far larger than itself.
Bytes flatGreyJpeg(int width, int height);

// Sets the width and height in the first SOF marker of `jpeg`.
void patchJpegSize(Bytes& jpeg, int width, int height);

// ---- sources and files

// Bytes in memory that, like a pipe, do not tell their length.
class UnsizedDataSource final : public MemoryDataSource {
public:
    UnsizedDataSource(const char* sourceName, const Bytes& bytes)
        : MemoryDataSource(sourceName, bytes.data(), bytes.size()) {}
    long size() override { return 0; }
};

// A file in a fresh temporary folder, removed with the object.
class TempFile {
public:
    TempFile(const std::string& name, const Bytes& bytes);
    const char* path() const { return path_.c_str(); }

private:
    TemporaryDirectory directory_{"orbisk_image"};
    std::string path_;
};

// Lets the calling process (a death-test child) map only `extraBytes` more
// than it has mapped now, so that a large allocation fails. Works under
// AddressSanitizer too, whose shadow memory is already mapped.
void limitAddressSpace(long long extraBytes);

// Sends the message boxes to standard error as "CAPTION: TEXT", so a
// death-test child's boxes can be matched.
void sendMessagesToStderr();
