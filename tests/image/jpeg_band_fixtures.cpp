#include "tests/image/jpeg_band_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

std::string writeGrainPicture(TemporaryDirectory& folder, int width, int height) {
    const std::string path = folder.file("source.ppm");
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<unsigned char> bytes(header.begin(), header.end());
    unsigned state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            const int grain = static_cast<int>((state >> 16) % 41);
            bytes.push_back(static_cast<unsigned char>((x * 3 + y * 5 + grain) % 256));
            bytes.push_back(static_cast<unsigned char>((y * 7 + (x / 5) * 11 + grain) % 256));
            bytes.push_back(static_cast<unsigned char>((x * y / 7 + grain * 2) % 256));
        }
    EXPECT_TRUE(writeBytes(path, bytes));
    return path;
}

bool runQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
