#pragma once
// A source for the stop tests: bytes in memory served like a slow disk once
// the reader has come to a chosen offset, so that a reader which does not
// look at the stop while it reads or decodes takes long to end.
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "image/data_source.h"
#include "tests/image/image_fixtures.h"

class TrippingSource final : public MemoryDataSource {
public:
    // Serves `bytes` (kept by the caller); the first read that reaches past
    // `tripAt` trips the source and waits there until release(); from then
    // on every read takes a millisecond for each 4 KB it delivers.
    TrippingSource(const char* sourceName, const Bytes& bytes, size_t tripAt)
        : MemoryDataSource(sourceName, bytes.data(), bytes.size()), tripAt_(tripAt) {}

    // As MemoryDataSource::read, slowed once tripped.
    size_t read(void* buffer, size_t count) override;
    // False: like a slow disk's stream, the bytes come through read() only.
    bool readsAtAnyPosition() override { return false; }
    // Blocks until the source has tripped or `ms` milliseconds have passed;
    // true when it has tripped.
    bool waitForTrip(int ms);
    // Lets the read that tripped the source go on.
    void release();

private:
    const size_t tripAt_;
    std::mutex lock_;
    std::condition_variable tripped_;
    bool hasTripped_ = false;
    bool released_ = false;
};
