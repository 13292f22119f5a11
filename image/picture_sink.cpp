/*
 * Allocates the whole picture for a reader and keeps it until take().
 */
#include "image/picture_sink.h"

#include <new>

Image* WholePictureSink::startPicture(int width, int height, int components) {
    picture_.reset(new (std::nothrow) Image(width, height, components, 1));
    // An Image that reports itself not valid is dropped, so the reader gets null.
    if (picture_ && !picture_->valid()) picture_.reset();
    return picture_.get();
}
