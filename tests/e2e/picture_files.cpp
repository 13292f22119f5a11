#include "tests/e2e/picture_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "tests/support/rgb_jpeg_file.h"

TemporaryDirectory::TemporaryDirectory() {
    char pattern[] = "/tmp/orbisk-e2e-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    for (const std::string& file : files_) unlink(file.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
}

std::string TemporaryDirectory::file(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
}

void syntheticColour(int x, int y, int width, int height, int variant, unsigned char rgb[3]) {
    // Variant 0 is the original; bit 0 mirrors it left to right, bit 1 top
    // to bottom, so every variant has the same detail for the view's fit.
    if (variant & 1) x = width - 1 - x;
    if (variant & 2) y = height - 1 - y;
    rgb[0] = static_cast<unsigned char>(x * 255 / (width - 1));
    rgb[1] = static_cast<unsigned char>(y * 255 / (height - 1));  // y from the top
    rgb[2] = static_cast<unsigned char>(128 + 90 * std::sin(x / 6.0) * std::cos(y / 5.0));
}

bool writeJpeg(const std::string& path, int width, int height, int variant) {
    return writeRgbJpegFile(path.c_str(), width, height, 95, [&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x)
            syntheticColour(x, y, width, height, variant, &row[static_cast<size_t>(x) * 3]);
    });
}

bool writeTga(const std::string& path, int width, int height, int variant) {
    std::vector<unsigned char> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = static_cast<unsigned char>(width & 0xff);
    bytes[13] = static_cast<unsigned char>(width >> 8);
    bytes[14] = static_cast<unsigned char>(height & 0xff);
    bytes[15] = static_cast<unsigned char>(height >> 8);
    bytes[16] = 24;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            unsigned char rgb[3];
            syntheticColour(x, y, width, height, variant, rgb);
            bytes.insert(bytes.end(), {rgb[2], rgb[1], rgb[0]});
        }
    return writeBytes(path, bytes);
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
