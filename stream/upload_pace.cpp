#include "stream/upload_pace.h"

#include <algorithm>

namespace {

// New figures weigh a quarter: a single slow frame (a box shown, a switch of
// window) moves the pace only a little.
constexpr double kWeight = 0.25;

double smoothed(double old, double fresh) { return old > 0.0 ? old + kWeight * (fresh - old) : fresh; }

}  // namespace

std::uint64_t UploadPace::allowance() const {
    if (drawMs_ <= 0.0 || bytesPerMs_ <= 0.0) return kStartBytes;
    const double bytes = bytesPerMs_ * drawMs_ * kShare;
    return std::max(kFloorBytes, static_cast<std::uint64_t>(bytes));
}

void UploadPace::frame(double periodMs, double uploadMs, std::uint64_t uploadBytes) {
    // Uploads too quick to time say nothing of the speed.
    if (uploadBytes > 0 && uploadMs > 0.05) bytesPerMs_ = smoothed(bytesPerMs_, static_cast<double>(uploadBytes) / uploadMs);
    if (periodMs <= 0.0 || periodMs > kLongestPeriodMs) return;
    const double drawMs = periodMs - std::max(uploadMs, 0.0);
    if (drawMs > 0.0) drawMs_ = smoothed(drawMs_, drawMs);
}
