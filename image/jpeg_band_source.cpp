/*
 * Feeds libjpeg one band of a restart-marker JPEG straight from the file's bytes. feedJpegBand
 * sets up the source, and each fillBandBuffer call then gives the next piece: the header up to the
 * height field, the band's own height, the rest of the header, the band's data with its restart
 * markers renumbered, and then end of image.
 */
#include "image/jpeg_band_source.h"

#include <cstring>

#include "image/jpeg_source_calls.h"

namespace {

// Given again on every later fill, so reading past the band only finds end of image.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void give(JpegBandSource* s, const unsigned char* from, size_t count) {
    s->pub.next_input_byte = from;
    s->pub.bytes_in_buffer = count;
}

boolean fillBandBuffer(j_decompress_ptr cinfo) {
    auto* s = reinterpret_cast<JpegBandSource*>(cinfo->src);
    for (;;) {
        switch (s->piece) {
            case 0:
                s->piece = 1;
                give(s, s->bytes, s->heightOffset);
                return TRUE;
            case 1:
                s->piece = 2;
                // Replaces the file's two height bytes, so the header announces only the band's
                // decodeHeight rows.
                give(s, s->height, 2);
                return TRUE;
            case 2:
                s->piece = 3;
                if (s->scanStart > s->heightOffset + 2) {
                    give(s, s->bytes + s->heightOffset + 2, s->scanStart - s->heightOffset - 2);
                    return TRUE;
                }
                continue;
            case 3: {
                if (s->markerDue) {
                    s->markerDue = false;
                    // The band's markers are numbered afresh from RST0 and wrap after RST7: its
                    // third marker becomes RST2, and its ninth is RST0 again.
                    s->markerCode[0] = static_cast<unsigned char>(JPEG_RST0 + (s->markers++ & 7));
                    give(s, s->markerCode, 1);
                    return TRUE;
                }
                if (s->cursor >= s->dataEnd) {
                    s->piece = 4;
                    continue;
                }
                // Up to and with the 0xFF of the next restart marker, whose
                // number follows on its own.
                const size_t start = s->cursor;
                size_t p = start;
                size_t end = s->dataEnd;
                while (p < s->dataEnd) {
                    const void* ff = std::memchr(s->bytes + p, 0xFF, s->dataEnd - p);
                    if (!ff) break;
                    const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(ff) - s->bytes);
                    // A 0xFF as the last data byte has no code within the band, so the data runs
                    // on to dataEnd.
                    if (at + 1 >= s->dataEnd) break;
                    const unsigned char code = s->bytes[at + 1];
                    if (code >= JPEG_RST0 && code <= JPEG_RST0 + 7) {
                        end = at + 1;
                        s->markerDue = true;
                        break;
                    }
                    p = at + 1;
                }
                // With a marker due, the file's own code byte is skipped, because piece 3 gives
                // the renumbered code next.
                s->cursor = s->markerDue ? end + 1 : end;
                give(s, s->bytes + start, end - start);
                return TRUE;
            }
            default:
                give(s, kEndOfImage, 2);
                return TRUE;
        }
    }
}

}  // namespace

void feedJpegBand(j_decompress_ptr cinfo, JpegBandSource& s, const unsigned char* bytes,
                  const JpegRestartLayout& layout, const JpegBand& band) {
    useJpegSourceCalls(s.pub, fillBandBuffer);
    s.bytes = bytes;
    s.heightOffset = layout.heightOffset;
    s.scanStart = layout.scanStart;
    s.cursor = band.dataStart;
    s.dataEnd = band.dataEnd;
    s.piece = 0;
    s.markerDue = false;
    s.markers = 0;
    // Big-endian, as in the frame header: a height of 300 gives 0x01, 0x2C.
    s.height[0] = static_cast<unsigned char>(band.decodeHeight >> 8);
    s.height[1] = static_cast<unsigned char>(band.decodeHeight & 0xFF);
    cinfo->src = &s.pub;
}
