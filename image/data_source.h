#pragma once
// Sequential byte sources the image readers take their bytes from: a file on
// disk, a picture embedded in the executable, or (for tests and fuzzing) a
// block of memory.
//
// Use: open() once; if it returned true, any number of seek() and read(),
// then close() once. A source is not reopened (it may be a pipe). Whoever creates a source
// destroys it; a reader opens, reads and closes it but never destroys it.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <utility>

#include "platform/mapped_file.h"

class DataSource {
public:
    // `name` identifies the bytes (a path, or a resource name without '#').
    // It is not copied and must outlive the source.
    explicit DataSource(const char* sourceName) : name(sourceName) {}
    virtual ~DataSource() = default;
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // Makes the bytes available; false (after a 'f' debug report) if they are not.
    virtual bool open() = 0;
    // Moves the read position; origin 0 from the start, 1 from the current
    // position, 2 from the end. Returns 0 on success.
    virtual int seek(long offset, int origin) = 0;
    // Copies up to `count` bytes to `buffer`; returns how many arrived (0 at the end).
    virtual size_t read(void* buffer, size_t count) = 0;
    // Gives back what open took. Called once after a successful open.
    virtual void close() = 0;
    // Length in bytes where known, else 0.
    virtual long size() { return 0; }
    // All the bytes at once, where the source can lend them without copying
    // them (a block in memory, a file mapped into memory): their address,
    // valid until close(), with their count in *byteCount; null where it
    // cannot. Between open() and close(); the read position is not moved.
    virtual const unsigned char* wholeBytes(size_t* byteCount) {
        *byteCount = 0;
        return nullptr;
    }
    // Whether readAt can read: between open() and close(), for a source
    // whose bytes can be read at any position (not a pipe).
    virtual bool readsAtAnyPosition() { return false; }
    // Copies up to `count` bytes from `offset` on to `buffer` without
    // moving the read position, and without taking the bytes into memory
    // beyond `buffer`; several threads may call it at once. Returns how many
    // arrived: fewer at the end, 0 where the source cannot read at positions.
    virtual size_t readAt(unsigned long long offset, void* buffer, size_t count) { return 0; }

    // Lets a source whose reads may wait for their bytes (a pipe) give up
    // waiting once `stopped` says so: the read then returns what came, as
    // at an end. Kept for the source's life; empty: never asked.
    void watchStop(std::function<bool()> stopped) { stopped_ = std::move(stopped); }

    const char* const name;

protected:
    std::function<bool()> stopped_;
};

// Bytes in memory that the caller keeps alive for the source's life; open
// always succeeds. Reads stop at the end of the block.
class MemoryDataSource : public DataSource {
public:
    // `bytes` (`byteCount` of them; null only with 0) are not copied.
    MemoryDataSource(const char* sourceName, const unsigned char* bytes, size_t byteCount)
        : DataSource(sourceName), data_(bytes), length_(byteCount) {}

    // Rewinds to the first byte; always true.
    bool open() override;
    // Origins as for fseek, the end being the block's length. A position
    // past the end reads nothing; one before the start is refused (-1, the
    // position unchanged). 0 otherwise.
    int seek(long offset, int origin) override;
    // Copies min(count, length - position) bytes and advances past them.
    size_t read(void* buffer, size_t count) override;
    // Nothing to give back: the bytes stay the caller's.
    void close() override;
    // The block's length.
    long size() override;
    // The block itself; null for an empty one.
    const unsigned char* wholeBytes(size_t* byteCount) override;
    // True: a block can be read anywhere.
    bool readsAtAnyPosition() override { return true; }
    // Copies min(count, length - offset) bytes from the block.
    size_t readAt(unsigned long long offset, void* buffer, size_t count) override;

    // Offset of the next byte to read.
    long position() const { return position_; }
    // Bytes in the block (0 for a resource not yet opened).
    size_t length() const { return length_; }

protected:
    // Points the source at a new block and rewinds it.
    void attach(const unsigned char* bytes, size_t byteCount);

private:
    const unsigned char* data_;
    size_t length_;
    long position_ = 0;
};

// A picture embedded in the executable (platform/resources.h), found by name
// regardless of case. Its bytes belong to the program and are never copied.
class ResourceDataSource final : public MemoryDataSource {
public:
    // Nothing is looked up before open(); until then length() is 0.
    explicit ResourceDataSource(const char* resourceName) : MemoryDataSource(resourceName, nullptr, 0) {}

    // False with "Unable to find resource %s" when no entry has the name, or
    // "Unable to load resource %s" when the entry has no bytes.
    bool open() override;
};

// A file on disk, read through a C stream opened "rb".
class FileDataSource final : public DataSource {
public:
    // Nothing is opened before open().
    explicit FileDataSource(const char* path) : DataSource(path) {}
    // Closes the stream if the reader left it open.
    ~FileDataSource() override;

    // False with "Unable to open file %s" when the file cannot be opened or
    // is a folder (openError() EISDIR).
    bool open() override;
    // fseek on the stream; its result.
    int seek(long offset, int origin) override;
    // fread of `count` single bytes; the count read. From a pipe or any
    // stream that is not a regular file, the bytes as they come, waiting
    // in slices that look at the stop (watchStop).
    size_t read(void* buffer, size_t count) override;
    // Closes the stream.
    void close() override;
    // The file's length, measured at open; 0 for streams that cannot seek.
    long size() override;
    // The file mapped into memory (kept until close()); null for a pipe, an
    // empty file or a mapping refused.
    const unsigned char* wholeBytes(size_t* byteCount) override;
    // True for a file of known length, which a pipe is not.
    bool readsAtAnyPosition() override;
    // pread on the open file, as often as it takes.
    size_t readAt(unsigned long long offset, void* buffer, size_t count) override;
    // The errno of the last open() that failed; 0 after one that succeeded.
    int openError() const { return openError_; }

private:
    std::FILE* stream_ = nullptr;
    long length_ = 0;
    MappedFile mapping_;
    int openError_ = 0;
    bool mayWait_ = false;  // not a regular file: read through readWaiting
};
