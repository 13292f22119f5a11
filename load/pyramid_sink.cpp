/*
 * Feeds a decoded picture into a LevelPyramid and hands every cell it cuts to the taker, on the
 * reader's thread. A row reader calls startRows, then nextRow and rowWritten for each row; a
 * whole-picture reader calls startPicture, then rowsReady as rows become final, then finish. Both
 * paths go through begin, which succeeds at most once. Once failed_ is set it stays set, and every
 * later call returns false or null.
 */
#include "load/pyramid_sink.h"

#include <new>
#include <utility>

PyramidSink::PyramidSink(int pitch, int ring, LevelChoice levels, CellTaker take, std::function<bool()> stop)
    : pitch_(pitch), ring_(ring), levels_(std::move(levels)), take_(std::move(take)), stop_(std::move(stop)) {}

bool PyramidSink::begin(int width, int height, int components) {
    // A second start, or one after a failure, is refused, so the pyramid is built only once.
    if (pyramid_ || failed_) return false;
    // Without a level choice only level 0 is built; a negative choice refuses the picture
    // outright.
    lastLevel_ = levels_ ? levels_(width, height) : 0;
    if (lastLevel_ < 0) {
        failed_ = true;
        return false;
    }
    // The nothrow allocation turns a memory shortage into failed_ instead of an exception thrown
    // through the reader.
    pyramid_.reset(new (std::nothrow) LevelPyramid(width, height, components, pitch_, ring_, lastLevel_));
    if (!pyramid_ || !pyramid_->valid()) {
        pyramid_.reset();
        failed_ = true;
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

bool PyramidSink::startRows(int width, int height, int components) { return begin(width, height, components); }

unsigned char* PyramidSink::nextRow() { return pyramid_ && !picture_ && !failed_ ? pyramid_->nextRow() : nullptr; }

bool PyramidSink::rowWritten() {
    if (!pyramid_ || picture_ || failed_) return false;
    if (!pyramid_->commitRow()) {
        failed_ = true;
        return false;
    }
    return passCells();
}

Image* PyramidSink::startPicture(int width, int height, int components) {
    if (!begin(width, height, components)) return nullptr;
    picture_.reset(new (std::nothrow) Image(width, height, components, 1));
    if (!picture_ || !picture_->valid()) {
        picture_.reset();
        pyramid_.reset();
        failed_ = true;
        return nullptr;
    }
    heldWhole_ = true;
    rowFinal_.assign(static_cast<size_t>(height), false);
    // Rows pass from index height-1 down to 0; for a height of 4, the order is rows 3, 2, 1, 0.
    nextFromTop_ = height - 1;
    return picture_.get();
}

void PyramidSink::rowsReady(int firstRow, int count) {
    if (!picture_ || failed_) return;
    const int end = firstRow + count;
    // Reports reaching outside the picture are clipped: firstRow -2 with count 5 marks only rows
    // 0, 1 and 2.
    for (int y = firstRow < 0 ? 0 : firstRow; y < end && y < height_; ++y) rowFinal_[static_cast<size_t>(y)] = true;
    passReadyRows();
}

bool PyramidSink::passReadyRows() {
    // A final row waits for every row before it in passing order: with height 4 and rows 0 to 2
    // final, nothing passes until row 3 is.
    while (nextFromTop_ >= 0 && rowFinal_[static_cast<size_t>(nextFromTop_)]) {
        if (!pyramid_->addRow(picture_->pixel(0, nextFromTop_)) || !passCells()) {
            failed_ = true;
            return false;
        }
        --nextFromTop_;
    }
    return true;
}

bool PyramidSink::passCells() {
    for (PyramidCell& cell : pyramid_->takeCells()) {
        if (!take_(std::move(cell))) {
            failed_ = true;
            return false;
        }
    }
    return true;
}

bool PyramidSink::finish() {
    if (!pyramid_ || failed_) return false;
    if (picture_) {
        // Whatever the reader wrote without a report is final now.
        rowFinal_.assign(rowFinal_.size(), true);
        const bool passed = passReadyRows();
        // A packet already given through pictureXmp is kept over the one the picture carries.
        if (picture_->xmp.size() > 0 && xmp_.empty()) xmp_ = std::move(picture_->xmp);
        picture_.reset();
        rowFinal_.clear();
        if (!passed) return false;
    }
    return pyramid_->finished();
}
