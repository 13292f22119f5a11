#pragma once
// Where a reader puts the picture it decodes. Whoever asked for the picture
// allocates it and keeps it; the reader is lent it to fill, row by row, and
// only says how far it has come. A reader therefore never frees a picture
// someone else may still be reading: a loader that cuts tiles from the rows
// already final ends its own cutting before it frees the picture, whatever
// the reader did.
#include <memory>

#include "image/image.h"

class PictureSink {
public:
    virtual ~PictureSink() = default;
    // The picture's sizes are known: returns the picture to fill (rows
    // bottom-up, alignment 1), owned by the sink and kept until the sink
    // ends, or null when it cannot be had (the reader then gives up with
    // OutOfMemory). Called at most once, on the reader's thread.
    virtual Image* startPicture(int width, int height, int components) = 0;
    // Rows firstRow to firstRow + count - 1 (row 0 at the bottom, as in
    // Image) now hold their final pixels and are not written again. Ranges
    // come in the order the format delivers them (top-down for most, the
    // whole picture at once for formats that can only finish at the end);
    // every row is reported exactly once for a picture read whole.
    virtual void rowsReady(int firstRow, int count) {}
    // Polled between rows, and while a reader reads or decodes anything
    // larger (a progressive JPEG's scans, a strip, a chunk), so that a stop
    // is seen within a few milliseconds: true makes the reader stop and
    // report Stopped. A reader that decodes on several threads asks from
    // each of them at once, so an answer must be safe to give from any
    // thread; startPicture and rowsReady stay on the reader's own thread.
    virtual bool stopRequested() { return false; }
};

// The sink of a picture read whole: it owns the picture it allocates until
// take().
class WholePictureSink final : public PictureSink {
public:
    // A new picture, or null when memory runs out.
    Image* startPicture(int width, int height, int components) override;
    // The picture, handed over; null when none was started.
    std::unique_ptr<Image> take() { return std::move(picture_); }

private:
    std::unique_ptr<Image> picture_;
};
