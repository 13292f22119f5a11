#pragma once
// The interface of the format readers.
#include <memory>

#include "image/data_source.h"
#include "image/decode_observer.h"
#include "image/image.h"
#include "image/read_failure.h"

class ImageReader {
public:
    virtual ~ImageReader() = default;
    // Opens `source`, decodes it and closes it again (whatever the outcome;
    // the caller keeps and destroys the source). Returns the picture, rows
    // bottom-up with alignment 1, or null when it cannot be read; then
    // `failure` (may be null, not owned) receives the cause. Never ends the
    // program and never shows a box. `observer` (may be null, not owned)
    // hears of the picture and its rows as they are decoded.
    virtual std::unique_ptr<Image> read(DataSource& source, DecodeObserver* observer = nullptr,
                                        ReadFailure* failure = nullptr) = 0;
};
