/*
 * Implements read() as readInto into a WholePictureSink, then hands over the sink's picture.
 */
#include "image/image_reader.h"

std::unique_ptr<Image> ImageReader::read(DataSource& source, ReadFailure* failure) {
    WholePictureSink sink;
    if (!readInto(source, sink, failure)) return nullptr;
    return sink.take();
}
