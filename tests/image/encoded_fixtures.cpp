/*
 * Builds the source pictures that encoder recipes start from, runs those recipes through the
 * shell, and decodes the results with ImageMagick's convert so they can be compared with the
 * program's readers. The EncodedFixtures constructor creates a fresh temporary folder and writes
 * eight netpbm and PAM sources, whose samples come from fixed formulas of x and y. make then runs
 * one recipe inside that folder and checks that it left its output. decodeIndependently reads
 * convert's 16-bit big-endian PAM through a pipe and keeps each sample's high byte, and
 * referenceAs widens that result to the 1, 3 or 4 components a reader gives.
 */
#include "tests/image/encoded_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Each channel gets its own pattern, so a swapped channel or a shifted pixel changes the result;
// for example, at (4, 2) red is 26, green 23, blue 57, grey 46 and alpha 224.
unsigned char red(int x, int y) { return static_cast<unsigned char>(x * 6 + y); }
unsigned char green(int x, int y) { return static_cast<unsigned char>(y * 11 + x / 3); }
unsigned char blue(int x, int y) { return static_cast<unsigned char>((x * y * 5 + 17) % 256); }
unsigned char alphaAt(int x, int y) { return static_cast<unsigned char>((x * 31 + y * 50) % 256); }
unsigned char greyAt(int x, int y) { return static_cast<unsigned char>((x * 7 + y * 9) % 256); }

void writeFile(const std::string& path, const std::string& header, const Bytes& body) {
    std::ofstream out(path, std::ios::binary);
    out << header;
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

// Netpbm sources: `samples(x, y, out)` appends one pixel's samples.
template <typename Samples>
Bytes pixels(int bytesPerSample, Samples samples) {
    // Pixels run row-major from the top, each with its samples in the order the lambda appends
    // them. With bytesPerSample 2, each value v becomes the pair v, v^0x5A, high byte first, which
    // is how netpbm stores 16-bit samples.
    Bytes body;
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) {
            Bytes one;
            samples(x, y, one);
            for (unsigned char v : one) {
                body.push_back(v);
                // 16-bit: a low byte that differs from the high one, so
                // keeping the wrong byte shows.
                if (bytesPerSample == 2) body.push_back(static_cast<unsigned char>(v ^ 0x5A));
            }
        }
    return body;
}

// Binary netpbm header; a maxval of 65535 makes readers expect two bytes per sample, which matches
// bodies built with pixels(2, …).
std::string pnmHeader(const char* magic, int maxval) {
    return std::string(magic) + "\n" + std::to_string(kFixtureWidth) + " " + std::to_string(kFixtureHeight) + "\n" +
           std::to_string(maxval) + "\n";
}

// The PAM header always declares maxval 255, so its bodies must be built with one byte per sample.
std::string pamHeader(int depth, const char* tupleType) {
    return "P7\nWIDTH " + std::to_string(kFixtureWidth) + "\nHEIGHT " + std::to_string(kFixtureHeight) + "\nDEPTH " +
           std::to_string(depth) + "\nMAXVAL 255\nTUPLTYPE " + tupleType + "\nENDHDR\n";
}

}  // namespace

EncodedFixtures::EncodedFixtures() {
    // mkdtemp fills in the trailing XXXXXX in place, which is why the string is edited through
    // &pattern[0]; if it fails, a test failure is recorded and construction carries on.
    std::string pattern = testing::TempDir() + "orbisk_encoded_XXXXXX";
    if (!mkdtemp(&pattern[0])) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    const auto rgb = [](int x, int y, Bytes& o) { o.insert(o.end(), {red(x, y), green(x, y), blue(x, y)}); };
    const auto grey = [](int x, int y, Bytes& o) { o.insert(o.end(), {greyAt(x, y)}); };
    writeFile(dir_ + "/rgb.ppm", pnmHeader("P6", 255), pixels(1, rgb));
    writeFile(dir_ + "/rgb16.ppm", pnmHeader("P6", 65535), pixels(2, rgb));
    writeFile(dir_ + "/grey.pgm", pnmHeader("P5", 255), pixels(1, grey));
    writeFile(dir_ + "/grey16.pgm", pnmHeader("P5", 65535), pixels(2, grey));
    writeFile(dir_ + "/alpha.pgm", pnmHeader("P5", 255),
              pixels(1, [](int x, int y, Bytes& o) { o.insert(o.end(), {alphaAt(x, y)}); }));
    // few.ppm picks one of four colours by (x / 3 + y) % 4, so pixel (0, 0) is red and runs of
    // three pixels share a colour; with so few colours, encoders can choose a palette.
    static const unsigned char kFew[4][3] = {{255, 0, 0}, {0, 128, 255}, {20, 200, 30}, {250, 250, 0}};
    writeFile(dir_ + "/few.ppm", pnmHeader("P6", 255), pixels(1, [](int x, int y, Bytes& o) {
                  const unsigned char* c = kFew[(x / 3 + y) % 4];
                  o.insert(o.end(), {c[0], c[1], c[2]});
              }));
    writeFile(dir_ + "/rgba.pam", pamHeader(4, "RGB_ALPHA"), pixels(1, [](int x, int y, Bytes& o) {
                  o.insert(o.end(), {red(x, y), green(x, y), blue(x, y), alphaAt(x, y)});
              }));
    writeFile(dir_ + "/greya.pam", pamHeader(2, "GRAYSCALE_ALPHA"),
              pixels(1, [](int x, int y, Bytes& o) { o.insert(o.end(), {greyAt(x, y), alphaAt(x, y)}); }));
}

EncodedFixtures::~EncodedFixtures() {
    // Removes the whole folder through the shell, and is skipped when dir_ is empty.
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
}

std::string EncodedFixtures::make(const std::string& recipe, const std::string& output) const {
    const std::string path = dir_ + "/" + output;
    // Deleting any earlier output first keeps a recipe that fails quietly from passing on an old
    // file.
    std::remove(path.c_str());
    // Braces group the recipe so that all its commands run in the folder and all their output is
    // discarded; success needs exit status 0 and a readable output file.
    const std::string command = "cd '" + dir_ + "' && { " + recipe + "; } >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (status != 0 || access(path.c_str(), R_OK) != 0) {
        ADD_FAILURE() << "recipe failed: " << recipe;
        return {};
    }
    return path;
}

Bytes readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

IndependentDecode decodeIndependently(const std::string& path) {
    IndependentDecode d;
    // 16 bits a sample keeps a 16-bit file's values whole; an 8-bit file's
    // come out as v * 257, whose high byte is v.
    const std::string command = "convert '" + path + "[0]' -auto-orient -depth 16 -endian MSB pam:- 2>/dev/null";
    // The [0] in the command keeps only the first page, and -auto-orient turns the picture
    // upright; any failure from here on returns d with ok still false.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return d;
    Bytes all;
    unsigned char chunk[65536];
    // Reads the whole output in 64 KiB chunks until fread returns 0.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) all.insert(all.end(), chunk, chunk + n);
    pclose(pipe);
    const std::string text(all.begin(), all.end());
    // The PAM header ends at ENDHDR and a newline; its keys are read as whitespace-separated
    // words, and TUPLTYPE and its value are skipped.
    const size_t end = text.find("ENDHDR\n");
    if (end == std::string::npos) return d;
    std::istringstream header(text.substr(0, end));
    std::string key;
    int maxval = 0;
    while (header >> key) {
        if (key == "WIDTH") header >> d.width;
        else if (key == "HEIGHT") header >> d.height;
        else if (key == "DEPTH") header >> d.channels;
        else if (key == "MAXVAL") header >> maxval;
    }
    const size_t count = static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * static_cast<size_t>(d.channels);
    // 7 is the length of "ENDHDR\n", so the samples start right after it.
    const size_t start = end + 7;
    // Only a 16-bit result with bytes for every sample is accepted; for example, a 37 x 23 RGB
    // picture needs 2553 samples, which is 5106 bytes.
    if (maxval != 65535 || all.size() < start + count * 2) return d;
    d.samples.resize(count);
    // In big-endian pairs the even byte is the high one; for an 8-bit source it equals the
    // original v, since v * 257 = v << 8 | v.
    for (size_t i = 0; i < count; ++i) d.samples[i] = all[start + i * 2];
    d.ok = true;
    return d;
}

Bytes referenceAs(const IndependentDecode& r, int components) {
    Bytes out;
    const size_t pixelCount = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
    out.reserve(pixelCount * static_cast<size_t>(components));
    for (size_t i = 0; i < pixelCount; ++i) {
        const unsigned char* p = &r.samples[i * static_cast<size_t>(r.channels)];
        // One or two channels are grey and are copied into R, G and B. Alpha comes from the second
        // of two channels or the fourth of four, and is otherwise 255. Keeping the first
        // `components` of the four gives grey (1), RGB (3) or RGBA (4).
        const bool grey = r.channels <= 2;
        const unsigned char rgba[4] = {p[0], grey ? p[0] : p[1], grey ? p[0] : p[2],
                                       r.channels == 2 ? p[1] : r.channels == 4 ? p[3] : static_cast<unsigned char>(255)};
        out.insert(out.end(), rgba, rgba + components);
    }
    return out;
}
