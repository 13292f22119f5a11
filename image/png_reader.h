#pragma once
// Reader for PNG pictures, decoded by libpng from any DataSource.
#include "image/image_reader.h"

class PngReader final : public ImageReader {
public:
    // Fills the sink's picture, bottom row first (a plain, not interlaced
    // picture row by row, top row first, into a sink that takes rows): grey without transparency gives 1
    // component (luminance), RGB or palette without it 3, and everything with
    // an alpha channel or a transparent colour (tRNS) 4 (red, green, blue,
    // alpha). Every depth from 1 to 16 bits; 16-bit samples keep their high
    // byte; Adam7 interlaced pictures too. The iTXt packet
    // "XML:com.adobe.xmp" goes to Image::xmp. No image, with the cause in
    // `failure`: an empty or cut-short file, a wrong signature or CRC, any
    // damage libpng reports (Damaged); a row, or a whole picture held in one
    // piece, beyond a signed 32-bit byte count (TooLarge) or sizes beyond what the file's compressed bytes can
    // expand to (Damaged, refused before anything is allocated); a picture
    // that cannot be allocated (OutOfMemory). A file cut short is refused,
    // never shown half-empty.
    bool readInto(DataSource& source, PictureSink& sink, ReadFailure* failure = nullptr) override;
};
