#pragma once
// Sequential byte sources the image readers take their bytes from: a file on
// disk, a picture embedded in the executable, or (for tests and fuzzing) a
// block of memory.
#include <cstddef>

class DataSource {
public:
    // `name` identifies the bytes (a path, or a resource name without '#').
    // It is not copied and must outlive the source.
    explicit DataSource(const char* name) : name(name) {}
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

    const char* const name;
};
