/*
 * Builds the inputs that reader tests feed in, and reference results to compare against. TGA files
 * are made in memory by writing their 18-byte header by hand. JPEGs are made through libjpeg's
 * compressor, with options for colour space, sampling, progression, restart rows and an extra
 * marker, or assembled by hand as a minimal flat greyscale file. referenceDecode runs libjpeg's
 * own decompressor on the same bytes, and cmykReferenceAsRgb and rowsTopDown turn references and
 * Images into comparable top-down rows. The remaining helpers patch a JPEG's size, write temporary
 * files, cap the address space and send messages to stderr.
 */
#include "tests/image/image_fixtures.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "diag/message_output.h"

namespace {

// Writes a little-endian 16-bit value, the byte order TGA uses for its sizes; only the low 16 bits
// of v are kept.
void put16(Bytes& out, int v) {
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8 & 0xff));
}

}  // namespace

// Header fields go in TGA order, then the id, then the pixels exactly as given, so the caller must
// supply pixel bytes in the layout and depth the header declares.
Bytes makeTga(const TgaHeader& h, const Bytes& pixels, const Bytes& id) {
    Bytes out;
    out.push_back(static_cast<unsigned char>(id.size()));
    out.push_back(static_cast<unsigned char>(h.colourMapType));
    out.push_back(static_cast<unsigned char>(h.imageType));
    out.insert(out.end(), 9, 0);  // colour-map fields, x and y origin
    put16(out, h.width);
    put16(out, h.height);
    out.push_back(static_cast<unsigned char>(h.depth));
    out.push_back(static_cast<unsigned char>(h.descriptor));
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// A deterministic pattern: each component is offset by 70, and the ((x ^ y) & 4) * 12 term adds 48
// on alternating 4-pixel stripes so the picture has edges. For example, (x, y, k) = (4, 0, 1)
// gives 28 + 0 + 70 + 48 = 146.
Bytes testPixels(int width, int height, int components) {
    Bytes pixels(static_cast<size_t>(width) * height * components);
    size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < components; ++k)
                pixels[i++] = static_cast<unsigned char>((x * 7 + y * 5 + k * 70 + ((x ^ y) & 4) * 12) & 0xff);
    return pixels;
}

Bytes makeJpeg(const JpegOptions& o, const Bytes& pixels) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // libjpeg's standard error manager exits the process on an error, so a bad option ends the
    // whole run rather than failing one test.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(o.width);
    cinfo.image_height = static_cast<JDIMENSION>(o.height);
    cinfo.input_components = o.inputComponents;
    cinfo.in_color_space = o.input;
    // jpeg_set_defaults reads in_color_space, so it must come after it; jpeg_set_colorspace then
    // rebuilds the component table, so the sampling factors are set only after that call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, o.file);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (o.file == JCS_YCbCr || o.file == JCS_YCCK) {
        // Luma gets lumaSampling in both directions (and so does K for YCCK), while the other
        // components keep their sampling from jpeg_set_colorspace.
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = o.lumaSampling;
        if (o.file == JCS_YCCK) cinfo.comp_info[3].h_samp_factor = cinfo.comp_info[3].v_samp_factor = o.lumaSampling;
    }
    if (o.file == JCS_CMYK || o.file == JCS_YCCK) cinfo.write_Adobe_marker = o.adobeMarker ? TRUE : FALSE;
    if (o.progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = o.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_marker may only be called after jpeg_start_compress, so this APP2 block of 0x5a
    // bytes follows the markers libjpeg writes itself and comes before the scan.
    if (o.extraMarkerBytes > 0) {
        const Bytes marker(o.extraMarkerBytes, 0x5a);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 2, marker.data(), static_cast<unsigned>(marker.size()));
    }
    const size_t rowBytes = static_cast<size_t>(o.width) * o.inputComponents;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const rows, hence the const_cast; pixels must hold at least height *
        // width * inputComponents bytes.
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[cinfo.next_scanline * rowBytes]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated the buffer with malloc, so its bytes are copied out and the buffer
    // is released with free.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Decodes in libjpeg's default output colour space with rows stored from the top, and keeps
// saw_Adobe_marker so CMYK results can be read the right way round.
ReferenceDecode referenceDecode(const Bytes& jpeg) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    ReferenceDecode ref;
    ref.width = static_cast<int>(cinfo.output_width);
    ref.height = static_cast<int>(cinfo.output_height);
    ref.components = cinfo.output_components;
    ref.adobeMarker = cinfo.saw_Adobe_marker;
    const size_t rowBytes = static_cast<size_t>(ref.width) * ref.components;
    ref.rows.resize(rowBytes * ref.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &ref.rows[cinfo.output_scanline * rowBytes];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return ref;
}

Bytes cmykReferenceAsRgb(const ReferenceDecode& ref) {
    Bytes rgb;
    // Each four-byte pixel becomes RGB by multiplying a colour's light by K's, with rounding; for
    // example, a non-Adobe C of 55 and K of 5 give 200 and 250, and (200*250+127)/255 = 196.
    for (size_t i = 0; i + 3 < ref.rows.size(); i += 4) {
        // Inverted (Adobe) files store 255 for no ink.
        const int k = ref.adobeMarker ? ref.rows[i + 3] : 255 - ref.rows[i + 3];
        for (int c = 0; c < 3; ++c) {
            const int ink = ref.adobeMarker ? ref.rows[i + c] : 255 - ref.rows[i + c];
            rgb.push_back(static_cast<unsigned char>((ink * k + 127) / 255));
        }
    }
    return rgb;
}

Bytes rowsTopDown(const Image& image) {
    Bytes rows;
    const size_t rowBytes = static_cast<size_t>(image.width) * image.components;
    // Row height-1 is the top, so walking y downwards yields rows from the top; each row is copied
    // as width * components bytes, with nothing between rows.
    for (int y = image.height - 1; y >= 0; --y) rows.insert(rows.end(), image.pixel(0, y), image.pixel(0, y) + rowBytes);
    return rows;
}

// A baseline greyscale JPEG in which every block decodes to one flat value. All quantisation steps
// are 1, and both Huffman tables have a single one-bit code for symbol 0, so each block costs two
// zero bits: DC difference 0, then end of block.
Bytes flatGreyJpeg(int width, int height) {
    const auto high = [](int v) { return static_cast<unsigned char>(v >> 8); };
    const auto low = [](int v) { return static_cast<unsigned char>(v & 0xff); };
    Bytes file = {0xFF, 0xD8,  // SOI
                  0xFF, 0xDB, 0, 67, 0};  // DQT: table 0, 8 bits
    file.insert(file.end(), 64, 1);
    // SOF0 with length 11, 8-bit precision, big-endian height and width, and one component with id
    // 1, 1x1 sampling and quantisation table 0.
    const Bytes frame = {0xFF, 0xC0, 0, 11, 8, high(height), low(height), high(width), low(width), 1, 1, 0x11, 0};
    file.insert(file.end(), frame.begin(), frame.end());
    // DC table 0 and AC table 0: one code of one bit, for symbol 0 (a DC
    // difference of category 0; end of block).
    for (const unsigned char tableClass : {0x00, 0x10}) {
        const Bytes table = {0xFF, 0xC4, 0, 20, tableClass, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        file.insert(file.end(), table.begin(), table.end());
    }
    // SOS for component 1 using DC and AC table 0, with spectral range 0 to 63 and no successive
    // approximation.
    const Bytes scan = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0};
    file.insert(file.end(), scan.begin(), scan.end());
    const size_t blocks = static_cast<size_t>((width + 7) / 8) * static_cast<size_t>((height + 7) / 8);
    // Two bits per block, rounded up to whole bytes; for example, 20 x 10 gives 3 * 2 = 6 blocks,
    // 12 bits, so 2 zero bytes.
    file.insert(file.end(), (blocks * 2 + 7) / 8, 0);
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

void patchJpegSize(Bytes& jpeg, int width, int height) {
    // Walk the markers after SOI by their lengths up to the frame header.
    size_t at = 2;
    // Only the first SOF0, SOF1 or SOF2 header is changed; other markers are skipped using their
    // big-endian length, which counts itself but not the FF xx pair. The at + 9 < size test keeps
    // the write at at + 8 inside the buffer.
    while (at + 9 < jpeg.size() && jpeg[at] == 0xFF) {
        const int marker = jpeg[at + 1];
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[at + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[at + 6] = static_cast<unsigned char>(height & 0xff);
            jpeg[at + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[at + 8] = static_cast<unsigned char>(width & 0xff);
            return;
        }
        at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    ADD_FAILURE() << "no frame header found";
}

TempFile::TempFile(const std::string& name, const Bytes& bytes) {
    // directory_ is a member, so it is built before this body runs; an empty path records a
    // failure, but the write is still attempted.
    if (directory_.path().empty()) ADD_FAILURE() << "no temporary directory";
    path_ = directory_.file(name);
    writeBytes(path_, bytes);
}

// Caps RLIMIT_AS at the process's current size plus extraBytes, so allocations beyond that fail
// for the rest of the process. The first field of /proc/self/statm is the total size in pages; if
// it cannot be read, pages stays 0 and the cap is extraBytes alone. The soft limit is changed only
// when the hard limit is infinite or above the wanted size.
void limitAddressSpace(long long extraBytes) {
    long long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    const rlim_t wanted = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + extraBytes);
    if (limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max) limit.rlim_cur = wanted;
    setrlimit(RLIMIT_AS, &limit);
}

void sendMessagesToStderr() {
    // Prints each message to stderr as "caption: text", ignoring the icon, and flushes at once so
    // the output keeps its order next to the test's own.
    setMessageSinkForTesting([](const char* caption, const char* text, MessageIcon) {
        std::fprintf(stderr, "%s: %s", caption, text);
        std::fflush(stderr);
    });
}
