#include <cstring>

#include "image/data_source.h"

bool MemoryDataSource::open() {
    position_ = 0;
    return true;
}

int MemoryDataSource::seek(long offset, int origin) {
    long base;
    switch (origin) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = position_; break;
        case SEEK_END: base = static_cast<long>(length_); break;
        default: return -1;
    }
    long target;
    // Like fseek, a position before the start is an error that leaves the
    // position where it was; past the end is allowed and reads nothing.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
    position_ = target;
    return 0;
}

size_t MemoryDataSource::read(void* buffer, size_t count) {
    if (position_ < 0 || static_cast<size_t>(position_) >= length_) return 0;
    const size_t left = length_ - static_cast<size_t>(position_);
    const size_t n = count < left ? count : left;
    if (n > 0) std::memcpy(buffer, data_ + position_, n);
    position_ += static_cast<long>(n);
    return n;
}

// The bytes stay where they are: there is nothing to give back.
void MemoryDataSource::close() {}

long MemoryDataSource::size() { return static_cast<long>(length_); }

const unsigned char* MemoryDataSource::wholeBytes(size_t* byteCount) {
    *byteCount = data_ ? length_ : 0;
    return *byteCount > 0 ? data_ : nullptr;
}

size_t MemoryDataSource::readAt(unsigned long long offset, void* buffer, size_t count) {
    if (offset >= length_) return 0;
    const size_t left = length_ - static_cast<size_t>(offset);
    const size_t n = count < left ? count : left;
    if (n > 0) std::memcpy(buffer, data_ + offset, n);
    return n;
}

void MemoryDataSource::attach(const unsigned char* bytes, size_t byteCount) {
    data_ = bytes;
    length_ = byteCount;
    position_ = 0;
}
