#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "diag/message_output.h"
#include "image/data_source.h"
#include "platform/waiting_read.h"

FileDataSource::~FileDataSource() {
    // A reader that stopped between open and close must not leak the stream.
    if (stream_) std::fclose(stream_);
}

bool FileDataSource::open() {
    mapping_.unmap();
    if (stream_) std::fclose(stream_);
    stream_ = std::fopen(name, "rb");
    openError_ = stream_ ? 0 : errno;
    // A folder opens as a stream that reads nothing; it is said to be one,
    // not judged by its name as a picture with no bytes.
    struct stat status {};
    if (stream_ && fstat(fileno(stream_), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(stream_);
        stream_ = nullptr;
        openError_ = EISDIR;
    }
    if (!stream_) {
        debugOutput('f', "Unable to open file %s", name);
        return false;
    }
    // Nothing has been read through the stream, nor will be: its buffer
    // stays empty, and the descriptor is read directly.
    mayWait_ = readsMayWait(fileno(stream_));
    // The length lets readers refuse a header that promises more bytes than
    // the file holds before they allocate for them. Pipes and other streams
    // that cannot seek leave it unknown (0).
    length_ = 0;
    if (std::fseek(stream_, 0, SEEK_END) == 0) {
        const long end = std::ftell(stream_);
        if (end > 0) length_ = end;
    }
    if (std::fseek(stream_, 0, SEEK_SET) != 0) length_ = 0;
    return true;
}

int FileDataSource::seek(long offset, int origin) { return stream_ ? std::fseek(stream_, offset, origin) : -1; }

size_t FileDataSource::read(void* buffer, size_t count) {
    if (!stream_) return 0;
    if (mayWait_) return readWaiting(fileno(stream_), buffer, count, stopped_);
    return std::fread(buffer, 1, count, stream_);
}

const unsigned char* FileDataSource::wholeBytes(size_t* byteCount) {
    if (!mapping_.bytes() && stream_) mapping_.map(fileno(stream_));
    *byteCount = mapping_.size();
    return mapping_.bytes();
}

bool FileDataSource::readsAtAnyPosition() { return stream_ && length_ > 0; }

size_t FileDataSource::readAt(unsigned long long offset, void* buffer, size_t count) {
    if (!readsAtAnyPosition()) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const unsigned long long at = offset + done;
        if (at > static_cast<unsigned long long>(INT64_MAX)) break;
        const ssize_t n = pread(fileno(stream_), out + done, count - done, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void FileDataSource::close() {
    mapping_.unmap();
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
}

long FileDataSource::size() { return length_; }
