#pragma once
// Loading a picture by name: "#NAME" is the embedded picture NAME, anything
// else a file path; ".jpg" anywhere in the name selects the JPEG reader,
// otherwise ".tga" the TGA reader (case counts).
#include <memory>

#include "image/data_source.h"
#include "image/image.h"
#include "image/image_reader.h"

// A new reader for `name` (the caller owns it), or null when the name is null
// or has neither ".jpg" nor ".tga".
std::unique_ptr<ImageReader> readerFor(const char* name);

// A new byte source for `name` (the caller owns it): the embedded picture
// NAME for "#NAME", else the file; null for a null name. Nothing is opened.
std::unique_ptr<DataSource> dataSourceFor(const char* name);

// The picture called `name`, which the caller owns, or null (the cause goes
// to debugOutput 'f'). A name without a known extension is not looked up.
std::unique_ptr<Image> readImage(const char* name);
