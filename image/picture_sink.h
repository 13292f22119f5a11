#pragma once
// Where a reader puts the picture it decodes. Whoever asked for the picture
// allocates it and keeps it; the reader is lent it to fill, row by row, and
// only says how far it has come. A reader therefore never frees a picture
// someone else may still be reading: a loader that cuts tiles from the rows
// already final ends its own cutting before it frees the picture, whatever
// the reader did.
#include <memory>
#include <string>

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

    // A sink may take a picture row by row instead, top row first, into rows
    // of its own: a picture too large to be held whole is then never one
    // buffer. A reader whose format delivers the top row first (and keeps
    // rows as rows) asks takesRows with the picture's sizes, before
    // anything is set aside for it; when the sink does, the reader calls
    // startRows instead of startPicture, writes every row at nextRow() and
    // calls rowWritten() after each, top row first, and never calls
    // rowsReady. A picture taken row by row is not held whole, so the bound
    // on a whole picture's bytes does not apply to it.
    virtual bool takesRows(int width, int height, int components) const { return false; }
    // Starts a picture taken row by row; called at most once, on the
    // reader's thread. False when its rows cannot be had: the reader then
    // gives up with OutOfMemory.
    virtual bool startRows(int width, int height, int components) { return false; }
    // Where the next row from the top goes: width x components bytes; null
    // when its memory cannot be had (the reader then gives up with
    // OutOfMemory).
    virtual unsigned char* nextRow() { return nullptr; }
    // The row at nextRow() holds its final pixels. False when what the sink
    // makes of it ran out of memory: the reader then gives up with
    // OutOfMemory.
    virtual bool rowWritten() { return false; }
    // The XMP packet of a picture taken row by row (see Image::xmp), as soon
    // as the reader has found it: before startRows where the file has it
    // ahead of the pixels, and again after the rows where more may have
    // followed them (the last call has all of it).
    virtual void pictureXmp(std::string packet) {}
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
