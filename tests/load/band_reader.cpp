/*
 * Stands in for a real decoder: once the source opens, it fills a three-component picture of the
 * planned size with bandPixel values band by band and reports each band through rowsReady, in the
 * order, size and failure point that plan_ sets. It polls stopRequested before each band while
 * still watching it, can wait after the first band until asked to stop, and sets returned_ on
 * every return; rowsTold_, when set, mirrors the rows reported so far.
 */
#include "tests/load/band_reader.h"

#include <unistd.h>

#include <algorithm>

#include "image/picture_sink.h"
#include "image/read_failure.h"

// Multiplies each coordinate by its own constant, xors the products and keeps the bits from 13 up,
// so neighbouring pixels differ; pixel (0, 0, 0) is 0.
unsigned char bandPixel(int x, int y, int c) {
    const unsigned mixed = static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u ^
                           static_cast<unsigned>(c) * 97u;
    return static_cast<unsigned char>(mixed >> 13);
}

std::unique_ptr<Image> bandPicture(int width, int height) {
    auto image = std::make_unique<Image>(width, height, 3, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) image->pixel(x, y)[c] = bandPixel(x, y, c);
    return image;
}

bool BandReader::readInto(DataSource& source, PictureSink& sink, ReadFailure* failure) {
    // Its destructor runs on every return below, early ones included, so returned_ turns true only
    // once readInto is leaving.
    struct Returning {
        std::atomic<bool>* flag;
        ~Returning() {
            if (flag) flag->store(true);
        }
    } returning{returned_};
    if (!source.open()) {
        recordReadFailure(failure, ReadFailureKind::CannotOpen, kCannotOpen);
        return false;
    }
    // The source is opened only to check that it opens; the pixels come from bandPixel, not from
    // it.
    source.close();
    Image* const image = sink.startPicture(plan_.width, plan_.height, 3);
    if (!image) {
        recordReadFailure(failure, ReadFailureKind::OutOfMemory, kNotEnoughMemory);
        return false;
    }
    const auto giveUp = [&](ReadFailureKind kind, const char* reason) {
        recordReadFailure(failure, kind, reason);
        return false;
    };
    const auto fill = [&](int first, int count) {
        for (int y = first; y < first + count; ++y)
            for (int x = 0; x < plan_.width; ++x)
                for (int c = 0; c < 3; ++c) image->pixel(x, y)[c] = bandPixel(x, y, c);
    };
    int told = 0;
    bool first = true;
    bool looksAtStop = true;
    const int height = plan_.height;
    const int band = std::max(plan_.band, 1);
    for (int done = 0; done < height;) {
        if (looksAtStop && sink.stopRequested()) return giveUp(ReadFailureKind::Stopped, kStopped);
        const int count = plan_.order == BandOrder::WholeAtEnd ? height : std::min(band, height - done);
        // With TopDown bands are taken from the bottom: height 10, band 4 gives rows 6 to 9, then
        // 2 to 5, then 0 to 1.
        const int row = plan_.order == BandOrder::TopDown ? height - done - count : done;
        fill(row, count);
        // Checked after filling but before rowsReady, so the failing band is never reported:
        // failAfterRows 5 with band 4 reports only the first 4 rows.
        if (plan_.failAfterRows >= 0 && told + count > plan_.failAfterRows)
            return giveUp(ReadFailureKind::Damaged, kFileEndsEarly);
        sink.rowsReady(row, count);
        told += count;
        done += count;
        if (rowsTold_) rowsTold_->store(told);
        if (first && plan_.holdAfterFirstBand) {
            while (!sink.stopRequested()) usleep(1000);
            usleep(static_cast<useconds_t>(plan_.lingerMs) * 1000);
            if (!plan_.finishAfterStop) return giveUp(ReadFailureKind::Stopped, kStopped);
            // After the wait, the rest of the bands are read without asking about a stop again.
            looksAtStop = false;
        }
        first = false;
    }
    return true;
}

std::unique_ptr<DataSource> emptySource() { return std::make_unique<MemoryDataSource>("band", nullptr, 0); }
