// Read-only file mappings through mmap.
#include "platform/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>

MappedFile::~MappedFile() { unmap(); }

bool MappedFile::map(int descriptor) {
    // Releases any earlier mapping first, so mapping again never leaks the old one and a failed
    // map leaves nothing mapped.
    unmap();
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return false;
    // A size beyond size_t, possible where off_t is wider, is refused rather than truncated.
    if (static_cast<uintmax_t>(status.st_size) > SIZE_MAX) return false;
    const size_t length = static_cast<size_t>(status.st_size);
    void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (mapped == MAP_FAILED) return false;
    bytes_ = static_cast<const unsigned char*>(mapped);
    size_ = length;
    return true;
}

void MappedFile::unmap() {
    // munmap takes a non-const pointer, hence the cast.
    if (bytes_) munmap(const_cast<unsigned char*>(bytes_), size_);
    bytes_ = nullptr;
    size_ = 0;
}
