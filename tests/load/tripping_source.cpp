#include "tests/load/tripping_source.h"

#include <chrono>
#include <thread>

namespace {

// 4 MB a second: a slow disk or a network share.
constexpr size_t kBytesPerMs = 4096;

}  // namespace

size_t TrippingSource::read(void* buffer, size_t count) {
    const size_t at = static_cast<size_t>(position());
    bool slow;
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (!hasTripped_ && at + count > tripAt_) {
            hasTripped_ = true;
            tripped_.notify_all();
            // At most a few seconds, should the test never release it.
            tripped_.wait_for(guard, std::chrono::seconds(5), [this] { return released_; });
        }
        slow = hasTripped_;
    }
    const size_t got = MemoryDataSource::read(buffer, count);
    if (slow) std::this_thread::sleep_for(std::chrono::microseconds(got * 1000 / kBytesPerMs));
    return got;
}

bool TrippingSource::waitForTrip(int ms) {
    std::unique_lock<std::mutex> guard(lock_);
    return tripped_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return hasTripped_; });
}

void TrippingSource::release() {
    std::lock_guard<std::mutex> guard(lock_);
    released_ = true;
    tripped_.notify_all();
}
