/*
 * Encodes a synthetic RGB image with libjpeg's usual compression sequence. It creates the
 * compressor, sets the destination and image shape, then applies defaults, quality and options. It
 * then takes one row at a time from the caller's callback until every scanline is written.
 */
#include "tests/support/rgb_jpeg_file.h"

#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

bool writeRgbJpegFile(const char* path, int width, int height, int quality,
                      const std::function<void(int y, unsigned char* row)>& shadeRow, bool progressive,
                      int restartRows) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the image fields must be set before this call,
    // and the quality and progression settings after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    if (restartRows > 0) cinfo.restart_in_rows = restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        shadeRow(static_cast<int>(cinfo.next_scanline), row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Write errors on the stdio stream are checked before fclose, and fclose itself must also
    // succeed.
    const bool written = std::ferror(file) == 0;
    return std::fclose(file) == 0 && written;
}
