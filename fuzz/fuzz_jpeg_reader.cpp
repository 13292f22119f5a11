// Feeds arbitrary bytes to the JPEG reader as an in-memory file. Data the
// library rejects comes back as no image in fuzzing builds.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "image/data_source.h"
#include "image/jpeg_reader.h"

namespace {

// Pictures above this many pixels are skipped: a header of a few bytes may
// declare gigabytes, which would only measure the allocator and the clock.
constexpr unsigned long long kMaxPixels = 1ull << 20;

struct PeekError {
    jpeg_error_mgr pub;
    std::jmp_buf escape;
};

[[noreturn]] void escape(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<PeekError*>(cinfo->err)->escape, 1); }
void quiet(j_common_ptr) {}

// The pixel count the header declares, or 0 when there is no readable header.
unsigned long long declaredPixels(const uint8_t* data, size_t size) {
    jpeg_decompress_struct cinfo;
    PeekError error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = escape;
    error.pub.output_message = quiet;
    if (setjmp(error.escape)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    unsigned long long pixels = 0;
    if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK)
        pixels = static_cast<unsigned long long>(cinfo.image_width) * cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (declaredPixels(data, size) > kMaxPixels) return 0;
    MemoryDataSource source("fuzz.jpg", data, size);
    JpegReader().read(source);
    return 0;
}
