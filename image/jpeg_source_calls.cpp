/*
 * Sets up a libjpeg source's callbacks that every feed shares, leaving only the fill call to the
 * caller.
 */
#include "image/jpeg_source_calls.h"

#include <cstddef>

namespace {

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

void skipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = cinfo->src;
    // The loop ends only because fill always refills the buffer, with end-of-image markers once
    // the data is over.
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        (*source->fill_input_buffer)(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

}  // namespace

void useJpegSourceCalls(jpeg_source_mgr& source, boolean (*fill)(j_decompress_ptr)) {
    source.init_source = initSource;
    source.fill_input_buffer = fill;
    source.skip_input_data = skipInputData;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = termSource;
    source.bytes_in_buffer = 0;
    source.next_input_byte = nullptr;
}
