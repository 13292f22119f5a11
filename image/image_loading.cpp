#include "image/image_loading.h"

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "diag/message_output.h"
#include "image/data_source.h"
#include "image/jpeg_reader.h"
#include "image/png_reader.h"
#include "image/tga_reader.h"
#include "image/tiff_reader.h"

namespace {

enum class Format { Jpeg, Png, Tiff, Tga };

// One table for both ways of choosing: what the first bytes say and what
// the name ends with.
struct Signature {
    Format format;
    unsigned char bytes[8];
    size_t length;
};

const Signature kSignatures[] = {
    {Format::Jpeg, {0xFF, 0xD8, 0xFF}, 3},
    {Format::Png, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 8},
    {Format::Tiff, {'I', 'I', 42, 0}, 4},
    {Format::Tiff, {'M', 'M', 0, 42}, 4},
    {Format::Tiff, {'I', 'I', 43, 0}, 4},  // BigTIFF
    {Format::Tiff, {'M', 'M', 0, 43}, 4},
};

struct Extension {
    const char* suffix;  // with its dot, lower case
    Format format;
};

const Extension kExtensions[] = {
    {".jpg", Format::Jpeg}, {".jpeg", Format::Jpeg}, {".jpe", Format::Jpeg},  {".jfif", Format::Jpeg},
    {".png", Format::Png},  {".tif", Format::Tiff},  {".tiff", Format::Tiff}, {".tga", Format::Tga},
    {".targa", Format::Tga},
};

constexpr size_t kLongestSignature = 8;

std::unique_ptr<ImageReader> makeReader(Format format) {
    switch (format) {
        case Format::Jpeg: return std::make_unique<JpegReader>();
        case Format::Png: return std::make_unique<PngReader>();
        case Format::Tiff: return std::make_unique<TiffReader>();
        case Format::Tga: return std::make_unique<TgaReader>();
    }
    return nullptr;
}

// Up to kLongestSignature first bytes of `source` into `head`; false (with
// the cause in `failure`) when the source cannot be opened.
bool readHead(DataSource& source, bool isFile, unsigned char* head, size_t& count, ReadFailure* failure) {
    errno = 0;
    if (!source.open()) {
        const int cause = isFile ? static_cast<FileDataSource&>(source).openError() : 0;
        if (!isFile)
            recordReadFailure(failure, ReadFailureKind::CannotOpen, "There is no picture of that name built into the viewer.");
        else if (cause != 0)
            recordReadFailuref(failure, ReadFailureKind::CannotOpen, "The file cannot be opened: %s.", std::strerror(cause));
        else
            recordReadFailure(failure, ReadFailureKind::CannotOpen, kCannotOpen);
        return false;
    }
    count = source.read(head, kLongestSignature);
    source.close();
    return true;
}

}  // namespace

std::unique_ptr<ImageReader> readerFor(const char* name) {
    if (!name) return nullptr;
    const char* dot = std::strrchr(name, '.');
    // A dot inside a folder name is no extension.
    if (!dot || std::strpbrk(dot, "/\\")) return nullptr;
    for (const Extension& e : kExtensions)
        if (strcasecmp(dot, e.suffix) == 0) return makeReader(e.format);
    return nullptr;
}

std::unique_ptr<ImageReader> readerForContent(const unsigned char* head, size_t count) {
    for (const Signature& s : kSignatures)
        if (count >= s.length && std::memcmp(head, s.bytes, s.length) == 0) return makeReader(s.format);
    return nullptr;
}

std::unique_ptr<Image> readImage(const char* name, ReadFailure* failure, DecodeObserver* observer) {
    if (failure) *failure = ReadFailure{};
    if (!name) {
        recordReadFailure(failure, ReadFailureKind::CannotOpen, kCannotOpen);
        return nullptr;
    }
    const bool isFile = name[0] != '#';
    std::unique_ptr<DataSource> source;
    if (isFile)
        source = std::make_unique<FileDataSource>(name);
    else
        source = std::make_unique<ResourceDataSource>(name + 1);

    unsigned char head[kLongestSignature];
    size_t count = 0;
    if (!readHead(*source, isFile, head, count, failure)) return nullptr;
    std::unique_ptr<ImageReader> reader = readerForContent(head, count);
    if (!reader) reader = readerFor(name);
    if (!reader) {
        debugOutput('f', "Unkown file format for %s\n", name);
        recordReadFailure(failure, ReadFailureKind::UnknownFormat,
                          "This is not a picture this viewer reads: it reads JPEG, PNG, TIFF and TGA files.");
        return nullptr;
    }
    return reader->read(*source, observer, failure);
}
