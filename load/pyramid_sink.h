#pragma once
// The sink of a load that keeps a picture as levels of cells instead of one
// picture (stream/level_pyramid.h): a reader that can give rows one by one,
// top row first, writes them straight into the pyramid's band, so the
// picture is never held whole; any other reader fills a whole picture, whose
// rows go into the pyramid from the top as they become final. Every cell of
// every level leaves through the taker as soon as it is cut. Everything here
// runs on the reader's thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/picture_sink.h"
#include "stream/level_pyramid.h"

class PyramidSink final : public PictureSink {
public:
    // The deepest level to build for a picture of width x height, or -1 to
    // refuse it (the reader then gives up with OutOfMemory and failure()
    // says so).
    using LevelChoice = std::function<int(int width, int height)>;
    // Takes a cell; false when it cannot (its reason is the taker's to
    // keep), which ends the read.
    using CellTaker = std::function<bool(PyramidCell cell)>;
    // Cells of pitch x pitch pixels with `ring` (0 or 1) pixels of their
    // neighbours; `stop` (may be empty) is polled for the reader.
    PyramidSink(int pitch, int ring, LevelChoice levels, CellTaker take, std::function<bool()> stop = {});

    bool takesRows(int, int, int) const override { return true; }
    bool startRows(int width, int height, int components) override;
    unsigned char* nextRow() override;
    bool rowWritten() override;
    // For a reader that cannot give rows one by one: a whole picture, whose
    // rows go into the pyramid from the top as rowsReady reports them.
    Image* startPicture(int width, int height, int components) override;
    void rowsReady(int firstRow, int count) override;
    bool stopRequested() override { return stop_ && stop_(); }
    void pictureXmp(std::string packet) override { xmp_ = std::move(packet); }

    // Once the reader has returned true: passes the rows of a whole picture
    // not yet passed (a reader may finish its rows only at the end) and
    // frees it. True when every cell of every level has been taken.
    bool finish();
    // Why the cells stopped coming, when they did: OutOfMemory for a cell or
    // a band, or the level choice's refusal; false while all is well.
    bool failed() const { return failed_; }
    // The picture's XMP packet, once the reader has finished.
    const std::string& xmp() const { return xmp_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // True when the reader gave the rows one by one (the picture was never
    // held whole).
    bool tookRows() const { return pyramid_ && !heldWhole_; }
    // The last level built, once started.
    int lastLevel() const { return lastLevel_; }

private:
    bool begin(int width, int height, int components);
    // Hands every cut cell to the taker; false when it refuses one.
    bool passCells();
    // Passes the whole picture's final rows from the top down, as far as
    // they reach without a gap.
    bool passReadyRows();

    const int pitch_;
    const int ring_;
    const LevelChoice levels_;
    const CellTaker take_;
    const std::function<bool()> stop_;
    std::unique_ptr<LevelPyramid> pyramid_;
    std::unique_ptr<Image> picture_;  // only for a reader that cannot give rows
    std::vector<bool> rowFinal_;      // the whole picture's rows reported final
    int nextFromTop_ = 0;             // the whole picture's next row to pass
    std::string xmp_;
    int width_ = 0;
    int height_ = 0;
    int lastLevel_ = -1;
    bool failed_ = false;
    bool heldWhole_ = false;
};
