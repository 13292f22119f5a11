#include "image/image_loading.h"

#include <cerrno>
#include <cstring>

#include "diag/message_output.h"
#include "image/data_source.h"
#include "image/file_kinds.h"
#include "image/jpeg_reader.h"
#include "image/picture_name.h"
#include "image/png_reader.h"
#include "image/tga_reader.h"
#include "image/tiff_reader.h"

namespace {

using Format = PictureFormat;

// What the first bytes say; what the name ends with is in kFileKinds.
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

// An opened source whose first bytes have been read already, handed to a
// reader as if it were fresh: those bytes are given again before the rest.
// Nothing is opened twice and nothing is read twice from the source, so a
// pipe (a FIFO named on the command line) works as well as a file.
class ReplayingSource final : public DataSource {
public:
    ReplayingSource(DataSource& opened, const unsigned char* head, size_t count)
        : DataSource(opened.name), inner_(opened), head_(head), count_(static_cast<long>(count)) {}

    // The source is open already.
    bool open() override { return true; }

    int seek(long offset, int origin) override {
        long target;
        if (origin == SEEK_SET) {
            target = offset;
        } else if (origin == SEEK_CUR && position_ >= 0) {
            if (__builtin_add_overflow(position_, offset, &target)) return -1;
        } else {
            // From the end the position is the source's business.
            const int result = inner_.seek(offset, origin);
            if (result == 0) {
                position_ = -1;
                innerAfterHead_ = false;
            }
            return result;
        }
        if (target < 0) return -1;
        if (innerAfterHead_ && target <= count_) {
            position_ = target;
            return 0;
        }
        const int result = inner_.seek(target, SEEK_SET);
        if (result == 0) {
            position_ = target;
            innerAfterHead_ = false;
        }
        return result;
    }

    size_t read(void* buffer, size_t count) override {
        size_t done = 0;
        if (innerAfterHead_ && position_ >= 0 && position_ < count_) {
            const size_t left = static_cast<size_t>(count_ - position_);
            done = count < left ? count : left;
            std::memcpy(buffer, head_ + position_, done);
            position_ += static_cast<long>(done);
        }
        if (done == count) return done;
        // Past the head, the source goes on from where the head ended.
        if (innerAfterHead_ && position_ != count_) return done;
        const size_t more = inner_.read(static_cast<unsigned char*>(buffer) + done, count - done);
        if (position_ >= 0) position_ += static_cast<long>(more);
        innerAfterHead_ = false;
        return done + more;
    }

    void close() override { inner_.close(); }
    long size() override { return inner_.size(); }
    // The head is the start of the same bytes.
    const unsigned char* wholeBytes(size_t* byteCount) override { return inner_.wholeBytes(byteCount); }

private:
    DataSource& inner_;
    const unsigned char* head_;
    long count_;
    long position_ = 0;          // -1 once unknown (after a seek from the end)
    bool innerAfterHead_ = true;  // the source stands just after the head
};

// Opens `source` and reads up to kLongestSignature first bytes into `head`,
// leaving it open; false (with the cause in `failure`) when it cannot be opened.
bool readHead(DataSource& source, bool isFile, unsigned char* head, size_t& count, ReadFailure* failure) {
    errno = 0;
    if (!source.open()) {
        const int cause = isFile ? static_cast<FileDataSource&>(source).openError() : 0;
        if (!isFile)
            recordReadFailure(failure, ReadFailureKind::CannotOpen, "There is no picture of that name built into the viewer.");
        else if (cause == EISDIR)
            recordReadFailure(failure, ReadFailureKind::CannotOpen, "This is a folder, not a picture file.");
        else if (cause != 0)
            recordReadFailuref(failure, ReadFailureKind::CannotOpen, "The file cannot be opened: %s.", std::strerror(cause));
        else
            recordReadFailure(failure, ReadFailureKind::CannotOpen, kCannotOpen);
        return false;
    }
    count = source.read(head, kLongestSignature);
    return true;
}

}  // namespace

std::unique_ptr<ImageReader> readerFor(const char* name) {
    // The one table of file kinds says which extension names which reader.
    const FileKind* kind = fileKindForName(name);
    return kind ? makeReader(kind->format) : nullptr;
}

std::unique_ptr<ImageReader> readerForContent(const unsigned char* head, size_t count) {
    for (const Signature& s : kSignatures)
        if (count >= s.length && std::memcmp(head, s.bytes, s.length) == 0) return makeReader(s.format);
    return nullptr;
}

std::unique_ptr<Image> readImage(const char* name, ReadFailure* failure) {
    WholePictureSink sink;
    if (!readImageInto(name, sink, failure)) return nullptr;
    return sink.take();
}

bool readImageInto(const char* name, PictureSink& sink, ReadFailure* failure) {
    if (failure) *failure = ReadFailure{};
    if (!name) {
        recordReadFailure(failure, ReadFailureKind::CannotOpen, kCannotOpen);
        return false;
    }
    const bool isFile = !namesBuiltInPicture(name);
    std::unique_ptr<DataSource> source;
    if (isFile)
        source = std::make_unique<FileDataSource>(name);
    else
        source = std::make_unique<ResourceDataSource>(name + 1);
    // A pipe's writer may stall: a stop must not wait for it.
    source->watchStop([&sink] { return sink.stopRequested(); });

    unsigned char head[kLongestSignature];
    size_t count = 0;
    if (!readHead(*source, isFile, head, count, failure)) return false;
    std::unique_ptr<ImageReader> reader = readerForContent(head, count);
    if (!reader) reader = readerFor(name);
    if (!reader) {
        source->close();
        debugOutput('f', "Unkown file format for %s\n", name);
        recordReadFailure(failure, ReadFailureKind::UnknownFormat,
                          "This is not a picture this viewer reads: it reads JPEG, PNG, TIFF and TGA files.");
        return false;
    }
    ReplayingSource replaying(*source, head, count);
    return reader->readInto(replaying, sink, failure);
}
