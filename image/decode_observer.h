#pragma once
// What a reader tells, while it decodes, to whoever waits for the picture's
// rows: a loader that cuts tiles as soon as their rows are decoded, or shows
// how far the decoding has come.
#include "image/image.h"

class DecodeObserver {
public:
    virtual ~DecodeObserver() = default;
    // The picture is allocated with its final sizes, its pixels not yet
    // written. Called once, before any rowsReady, on the decoding thread.
    // The reader still owns `image` and will return it from read().
    virtual void imageStarted(Image& image) {}
    // Rows firstRow to firstRow + count - 1 (row 0 at the bottom, as in
    // Image) now hold their final pixels and are not written again. Ranges
    // come in the order the format delivers them (top-down for most, the
    // whole picture at once for formats that can only finish at the end);
    // every row is reported exactly once for a picture that is returned.
    virtual void rowsReady(int firstRow, int count) {}
    // Polled between rows, and while a reader reads or decodes anything
    // larger (a progressive JPEG's scans, a strip, a chunk), so that a stop
    // is seen within a few milliseconds: true makes the reader stop and give
    // no image, with the cause Stopped.
    virtual bool stopRequested() { return false; }
    // The reader gives up on the picture it told of in imageStarted (it will
    // return none) and is about to free it: called once, on the decoding
    // thread, while the pixels are still there, so that whoever reads rows
    // already reported can stop before they go.
    virtual void imageAbandoned(Image& image) {}
};
