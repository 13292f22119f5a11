#pragma once
// Loading a picture by name: "#NAME" is the embedded picture NAME (or a file
// of that name where none is built in, see namesBuiltInPicture), anything
// else a file path. The reader is chosen by the first bytes (JPEG, PNG,
// TIFF and BigTIFF have signatures), then, for bytes that match none (TGA
// has no signature, damaged files may have lost theirs), by the name's last
// extension in any case.
#include <cstddef>
#include <memory>

#include "image/picture_sink.h"
#include "image/image.h"
#include "image/image_reader.h"
#include "image/read_failure.h"

// A new reader (the caller owns it) for the name's last extension, in any
// case: .jpg .jpeg .jpe .jfif JPEG; .png PNG; .tif .tiff TIFF; .tga .targa
// TGA. Null for a null name or any other extension.
std::unique_ptr<ImageReader> readerFor(const char* name);

// A new reader (the caller owns it) for the format whose signature the
// first `count` bytes of a file begin with, or null when they match none.
std::unique_ptr<ImageReader> readerForContent(const unsigned char* head, size_t count);

// The picture called `name`, which the caller owns, or null: then `failure`
// (may be null) receives the cause, and the source's trace ('f') and
// "Unkown file format for %s\n" ('f') tell the developer.
std::unique_ptr<Image> readImage(const char* name, ReadFailure* failure = nullptr);

// As readImage, into the picture `sink` lends (see ImageReader::readInto).
bool readImageInto(const char* name, PictureSink& sink, ReadFailure* failure = nullptr);
