#pragma once
// The interface of the format readers.
#include <memory>

#include "image/data_source.h"
#include "image/image.h"
#include "image/picture_sink.h"
#include "image/read_failure.h"

class ImageReader {
public:
    virtual ~ImageReader() = default;
    // Opens `source`, decodes it into the picture `sink` lends and closes it
    // again (whatever the outcome; the caller keeps and destroys the
    // source). True when every row of the picture was written; otherwise
    // false, with the cause in `failure` (may be null, not owned), and the
    // picture, if one was started, stays the sink's. Never ends the program
    // and never shows a box.
    virtual bool readInto(DataSource& source, PictureSink& sink, ReadFailure* failure = nullptr) = 0;
    // readInto with a picture of its own, handed over: null when it cannot
    // be read, the cause then in `failure` (may be null).
    std::unique_ptr<Image> read(DataSource& source, ReadFailure* failure = nullptr);
};
