/*
 * Makes the JPEG files for the restart-band tests, and damaged copies of them. A fixed grain
 * picture is written as PPM and compressed by the external cjpeg command, once for each option set
 * in the case table. makeJpeg option sets add colour spaces that cjpeg is not asked for.
 * restartMarkers finds the restart markers in a file's scan, and the with-helpers take those
 * offsets to remove, renumber, insert or move a marker, or to scramble entropy data without making
 * new markers.
 */
#include "tests/image/jpeg_band_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "image/jpeg_restart_bands.h"
#include "tests/image/encoded_fixtures.h"

// Writes a binary PPM whose channels mix smooth gradients with grain from a fixed-seed linear
// congruential generator. Every run makes the same bytes, and each block has detail to encode. The
// grain runs from 0 to 40 and comes from the generator's upper bits.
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
    // A failed write fails the calling test, but the path is still returned, so cjpeg then fails
    // on it.
    EXPECT_TRUE(writeBytes(path, bytes));
    return path;
}

// True only when the shell reports exit status 0; all output is thrown away.
bool runQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool runCjpeg(const std::string& options, const std::string& source, const std::string& path) {
    return runQuietly("cjpeg " + options + " -outfile '" + path + "' '" + source + "'");
}

Bytes cjpegGrainFile(int width, int height, const std::string& options) {
    TemporaryDirectory folder("orbisk-bands");
    const std::string path = folder.file("grain.jpg");
    // An empty result means cjpeg could not run or failed. The bytes are read while the folder
    // object still lives.
    if (!runCjpeg(options, writeGrainPicture(folder, width, height), path)) return {};
    return readFileBytes(path);
}

// Each case names its layout, gives cjpeg's options, and says whether the restart interval covers
// whole MCU rows or an exact fraction of one. The fractions in the names fit rows of 15 MCUs at
// 4:2:0 and 30 at 4:4:4 or grey, so intervals of 4 or 7 MCUs never line up with a row end.
const std::vector<CjpegBandCase> kCjpegBandCases = {
    {"4:2:0, a marker every MCU row", "-restart 1", true},
    {"4:2:0, a marker every 3 MCU rows", "-restart 3", true},
    {"4:2:0, 5 MCUs, a third of a row", "-restart 5B", true},
    {"4:2:0, 1 MCU", "-restart 1B", true},
    {"4:2:0, 30 MCUs, two rows", "-restart 30B", true},
    {"4:2:2, a marker every MCU row", "-sample 2x1 -restart 1", true},
    {"4:4:0, a marker every MCU row", "-sample 1x2 -restart 1", true},
    {"4:4:4, 6 MCUs, a fifth of a row", "-sample 1x1 -restart 6B", true},
    {"4:4:4, a marker every 2 MCU rows", "-sample 1x1 -restart 2", true},
    {"grey, a marker every MCU row", "-grayscale -restart 1", true},
    {"grey, 10 MCUs, a third of a row", "-grayscale -restart 10B", true},
    {"4:2:0, 4 MCUs: not whole rows", "-restart 4B", false},
    {"4:2:0, 7 MCUs: not whole rows", "-restart 7B", false},
    {"4:4:4, 7 MCUs: not whole rows", "-sample 1x1 -restart 7B", false},
    {"no restart markers", "", false},
};

// Option sets cjpeg does not cover: a restart marker every MCU row for RGB, for CMYK input stored
// as YCCK with the default Adobe marker, and for plain CMYK without one, plus 4:4:4 with a marker
// every 4 rows.
std::vector<NamedJpegOptions> restartRowJpegs(int width, int height) {
    JpegOptions rgb;
    rgb.width = width;
    rgb.height = height;
    rgb.restartRows = 1;
    JpegOptions cmyk = rgb;
    cmyk.input = JCS_CMYK;
    cmyk.inputComponents = 4;
    cmyk.file = JCS_YCCK;
    JpegOptions plainInks = cmyk;
    plainInks.file = JCS_CMYK;
    plainInks.adobeMarker = false;
    JpegOptions every4 = rgb;
    every4.restartRows = 4;
    every4.lumaSampling = 1;
    return {{"RGB", rgb}, {"YCCK", cmyk}, {"CMYK without an Adobe marker", plainInks}, {"4:4:4, 4 rows", every4}};
}

std::vector<size_t> restartMarkers(const Bytes& file) {
    const JpegRestartLayout layout = findJpegRestartLayout(file.data(), file.size());
    std::vector<size_t> found;
    // Records the offset of the 0xFF in each RST0 to RST7 marker in the scan. Masking with 0xF8
    // accepts 0xD0 to 0xD7, so stuffed 0xFF 0x00 pairs are not matched. The bound i + 1 < scanEnd
    // keeps the second byte inside the scan.
    for (size_t i = layout.scanStart; i + 1 < layout.scanEnd; ++i)
        if (file[i] == 0xFF && (file[i + 1] & 0xF8) == 0xD0) found.push_back(i);
    return found;
}

Bytes withMarkerRemoved(const Bytes& good, size_t marker) {
    Bytes removed = good;
    removed.erase(removed.begin() + static_cast<long>(marker), removed.begin() + static_cast<long>(marker) + 2);
    return removed;
}

Bytes withMarkerNumbered(const Bytes& good, size_t marker, int number) {
    Bytes renumbered = good;
    // 0xD0 + number is RST with that number for numbers 0 to 7, so a test can put a marker at the
    // wrong place in the 0-to-7 cycle.
    renumbered[marker + 1] = static_cast<unsigned char>(0xD0 + number);
    return renumbered;
}

Bytes withMarkerInserted(const Bytes& good, size_t at) {
    Bytes extra = good;
    extra.insert(extra.begin() + static_cast<long>(at), {0xFF, 0xD0});
    return extra;
}

Bytes withMarkerMoved(const Bytes& good, size_t marker) {
    Bytes moved = withMarkerRemoved(good, marker);
    // Removing the marker leaves the bytes before `marker` unchanged, so the same marker code goes
    // back three bytes earlier, inside the entropy data before it. `marker` must be at least 3.
    moved.insert(moved.begin() + static_cast<long>(marker) - 3, {0xFF, good[marker + 1]});
    return moved;
}

Bytes withDataDamaged(const Bytes& good, size_t from, size_t to) {
    Bytes damaged = good;
    for (size_t i = from; i < to; ++i) {
        // Skips each 0xFF and the byte after it, so markers and stuffed zeros survive. `from` must
        // be at least 1, since the byte before is read.
        if (damaged[i] == 0xFF || damaged[i - 1] == 0xFF) continue;
        const unsigned char flipped = static_cast<unsigned char>(damaged[i] ^ 0x5A);
        // A flip that would give 0xFF, as 0xA5 ^ 0x5A does, writes 0x00 instead, so the damage
        // never creates a new marker prefix.
        damaged[i] = flipped == 0xFF ? 0x00 : flipped;
    }
    return damaged;
}
