#pragma once
// A reader for the pipeline's tests: it makes its picture from a rule
// instead of bytes and tells of the rows in bands, in the order and with the
// failures a test asks for, so that every way a real reader can deliver is
// shown without a file.
#include <atomic>
#include <memory>

#include "image/data_source.h"
#include "image/image.h"
#include "image/image_reader.h"

// The picture's pixel (x, y), component c: a mix of the three, so that a
// pixel put anywhere else shows.
unsigned char bandPixel(int x, int y, int c);

// The whole picture the reader makes, as the whole-picture path gets it.
std::unique_ptr<Image> bandPicture(int width, int height);

enum class BandOrder { TopDown, BottomUp, WholeAtEnd };

struct BandPlan {
    int width = 0;
    int height = 0;
    int band = 1;                      // rows per rowsReady
    BandOrder order = BandOrder::TopDown;
    int failAfterRows = -1;            // give no picture once this many rows are told (-1: never)
    bool holdAfterFirstBand = false;   // then wait, polling stopRequested, until it says stop
    int lingerMs = 0;                  // and after the stop go on this long, as a slow reader would
    // After the hold, tell the remaining rows and succeed: a reader whose
    // last look at the stop came just before it was asked for.
    bool finishAfterStop = false;
};

class BandReader final : public ImageReader {
public:
    // `rowsTold` (may be null, the caller's) counts the rows told so far;
    // `returned` (may be null, the caller's) becomes true as read returns.
    explicit BandReader(const BandPlan& plan, std::atomic<int>* rowsTold = nullptr,
                        std::atomic<bool>* returned = nullptr)
        : plan_(plan), rowsTold_(rowsTold), returned_(returned) {}
    // Fills the sink's picture, telling it of the rows as the plan says; a
    // planned failure is recorded as a file that ends early, a stop as
    // Stopped.
    bool readInto(DataSource& source, PictureSink& sink, ReadFailure* failure) override;

private:
    BandPlan plan_;
    std::atomic<int>* rowsTold_;
    std::atomic<bool>* returned_;
};

// A source of no bytes for a BandReader.
std::unique_ptr<DataSource> emptySource();
