#pragma once
// PNG chunks written by hand, for files that put metadata where an encoder
// would not: an XMP packet after the pixels, say.
#include <cstdint>
#include <string>

#include "tests/image/image_fixtures.h"

// An uncompressed iTXt chunk, CRC included: keyword, 0, compression flag and
// method 0, empty language and translated keyword, then the text.
Bytes itxtChunk(const std::string& keyword, const std::string& text);

// `png` with `chunk` inserted right after the signature and IHDR (its first
// 33 bytes), or just before IEND (its last 12).
Bytes withChunkAfterHeader(const Bytes& png, const Bytes& chunk);
Bytes withChunkBeforeEnd(const Bytes& png, const Bytes& chunk);

// `png` with other sizes in its header and the header's CRC made right, so
// that only the sizes are wrong.
Bytes pngDeclaring(Bytes png, uint32_t width, uint32_t height);
