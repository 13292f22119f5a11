#pragma once
// A file's bytes mapped read-only into memory, so that several threads can
// read any part of it at once without copying it.
#include <cstddef>

class MappedFile {
public:
    MappedFile() = default;
    // Unmaps what is mapped.
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the whole of the open file `descriptor` (which may be closed
    // afterwards); false, with nothing mapped, for anything but a regular
    // file of at least one byte, or when the system refuses. A file cut
    // shorter by someone else while it is mapped makes reads beyond its new
    // end fault, so only files the program reads while nobody writes them
    // belong here.
    bool map(int descriptor);
    // Gives the mapping back; nothing when none is held.
    void unmap();
    // The mapped bytes, or null when none are mapped.
    const unsigned char* bytes() const { return bytes_; }
    // Their count; 0 when none are mapped.
    size_t size() const { return size_; }

private:
    const unsigned char* bytes_ = nullptr;
    size_t size_ = 0;
};
