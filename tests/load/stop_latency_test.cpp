// A stop ends the decoding worker within 50 ms wherever the reader is in its
// file, for every kind of file the pipeline reads: the worker is then always
// joined, never left running. The source turns slow as the stop is asked
// for, so that a reader which reads or decodes a large block without
// looking at the stop runs far past the limit.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/jpeg_reader.h"
#include "image/png_reader.h"
#include "image/tga_reader.h"
#include "image/tiff_reader.h"
#include "load/decode_worker.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/image_fixtures.h"
#include "tests/load/tripping_source.h"
#include "viewer/tile_source_factory.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 512;
constexpr double kStopLimitMs = 50.0;
// What a stop may take on the clock. The limit above is on the work done
// after the stop (the process's CPU time, which the test's own waiting barely
// adds to); on the clock a machine busy with other processes adds its
// queueing, which says nothing of the program, so the clock's bound only
// catches a reader that waits for something instead of looking at the stop.
constexpr double kStopClockLimitMs = 1000.0;

// The CPU time the process has used so far, in milliseconds.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Pixels no encoder can shrink much, so that every file is about as large
// as its picture and the slow source makes a full read last a tenth of a second or more.
Bytes noise(int width, int height, int components) {
    Bytes pixels(static_cast<size_t>(width) * height * components);
    uint32_t state = 12345;
    for (unsigned char& p : pixels) {
        state = state * 1664525u + 1013904223u;
        p = static_cast<unsigned char>(state >> 24);
    }
    return pixels;
}

// Takes the rows `worker` has cut, as the GL thread does, until it has
// finished or `rounds` waits of `waitMs` have passed, or sooner when `enough`
// says so.
void takeRows(DecodeWorker& worker, int rounds, int waitMs, const std::function<bool()>& enough = {}) {
    for (int i = 0; i < rounds && !worker.progress().finished && !(enough && enough()); ++i) {
        while (worker.takeRow()) {
        }
        worker.waitForWork(waitMs);
    }
}

// Asks `worker` to stop, runs `afterAsking` (a reader waiting for the ask
// goes on), takes the rows until the worker has finished (at most a few
// seconds, however slow the reader: the test must end) and joins it: the
// stop must take the process at most kStopLimitMs of CPU time after the
// ask, and end the load as stopped rather than read to the end.
void expectPromptStop(std::unique_ptr<DecodeWorker> worker, const std::function<void()>& afterAsking = {}) {
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = processCpuMs();
    worker->requestStop();
    if (afterAsking) afterAsking();
    takeRows(*worker, 500, 10);
    const DecodeProgress progress = worker->progress();
    worker.reset();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(processCpuMs() - cpuBegin, kStopLimitMs);
    EXPECT_LT(ms, kStopClockLimitMs);
    EXPECT_TRUE(progress.finished);
    // Ended by the stop, not by reading to the end.
    EXPECT_EQ(progress.failure, LoadFailure::Unreadable);
    EXPECT_EQ(progress.readFailure.kind, ReadFailureKind::Stopped) << progress.readFailure.reason;
}

struct StopCase {
    std::string what;
    Bytes file;
    std::function<std::unique_ptr<ImageReader>()> reader;
};

std::vector<StopCase> stopCases(const EncodedFixtures& encoded) {
    const Bytes pixels = noise(kWidth, kHeight, 3);
    {
        std::ofstream ppm(encoded.folder() + "/noise.ppm", std::ios::binary);
        ppm << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        ppm.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    JpegOptions baseline;
    baseline.width = kWidth;
    baseline.height = kHeight;
    JpegOptions progressive = baseline;
    progressive.progressive = true;
    TgaHeader tga;
    tga.width = kWidth;
    tga.height = kHeight;
    tga.depth = 24;
    const auto jpeg = [] { return std::make_unique<JpegReader>(); };
    const auto png = [] { return std::make_unique<PngReader>(); };
    const auto tiff = [] { return std::make_unique<TiffReader>(); };
    const auto made = [&encoded](const char* recipe, const char* output) {
        return readFileBytes(encoded.make(recipe, output));
    };
    return {
        {"baseline JPEG", makeJpeg(baseline, pixels), jpeg},
        {"progressive JPEG", makeJpeg(progressive, pixels), jpeg},
        {"TGA", makeTga(tga, pixels), [] { return std::make_unique<TgaReader>(); }},
        {"PNG", made("pnmtopng -force noise.ppm > f.png", "f.png"), png},
        {"interlaced PNG", made("pnmtopng -force -interlace noise.ppm > f.png", "f.png"), png},
        {"TIFF in strips", made("pnmtotiff -truecolor -rowsperstrip 128 noise.ppm > f.tif", "f.tif"), tiff},
        {"TIFF in tiles", made("pnmtotiff -truecolor noise.ppm > s.tif && tiffcp -t -w 256 -l 256 s.tif f.tif", "f.tif"),
         tiff},
        {"TIFF upside down",
         made("pnmtotiff -truecolor -rowsperstrip 128 noise.ppm > f.tif && tiffset -s 274 4 f.tif", "f.tif"), tiff},
        {"TIFF turned", made("pnmtotiff -truecolor -rowsperstrip 128 noise.ppm > f.tif && tiffset -s 274 6 f.tif", "f.tif"),
         tiff},
    };
}

TEST(StopLatency, AStopAnywhereInTheFileEndsTheWorkerWithinFiftyMs) {
    const EncodedFixtures encoded;
    for (const StopCase& c : stopCases(encoded)) {
        ASSERT_GT(c.file.size(), 400000u) << c.what;
        // From the first bytes (the header) to near the end.
        for (const double share : {0.0, 0.2, 0.5, 0.8}) {
            SCOPED_TRACE(c.what + " stopped at " + std::to_string(share));
            auto source = std::make_unique<TrippingSource>("stopped", c.file, static_cast<size_t>(c.file.size() * share));
            TrippingSource& trip = *source;
            auto worker = std::make_unique<DecodeWorker>(c.reader(), std::move(source), makeTileSource(1), 256, nullptr);
            ASSERT_TRUE(trip.waitForTrip(10000));
            // The reader waits at the trip until the stop is asked for.
            expectPromptStop(std::move(worker), [&trip] { trip.release(); });
        }
    }
}

// A JPEG whose restart markers part it into bands is decoded on several
// threads beside the cutting thread: a stop ends every one of them within
// the same limit, wherever the rows handed on have come to.
TEST(StopLatency, AStopEndsEveryBandThreadWithinFiftyMs) {
    constexpr int kSide = 2048;
    JpegOptions banded;
    banded.width = kSide;
    banded.height = kSide;
    banded.restartRows = 1;
    const Bytes file = makeJpeg(banded, noise(kSide, kSide, 3));
    for (const double share : {0.05, 0.3}) {
        SCOPED_TRACE("stopped at " + std::to_string(share));
        auto worker = std::make_unique<DecodeWorker>(std::make_unique<JpegReader>(3),
                                                     std::make_unique<MemoryDataSource>("bands", file.data(), file.size()),
                                                     makeTileSource(1), 256, nullptr);
        takeRows(*worker, 10000, 1, [&] { return worker->progress().rowsDecoded >= share * kSide; });
        ASSERT_FALSE(worker->progress().finished) << "decoded before the stop";
        expectPromptStop(std::move(worker));
    }
}

// Bytes in memory served like a disk of 16 MB a second, to every thread at
// positions of its own: a read of a few megabytes lasts far longer than the
// test takes to ask for the stop, however fast the threads decode.
class SlowSource final : public MemoryDataSource {
public:
    SlowSource(const char* sourceName, const Bytes& bytes) : MemoryDataSource(sourceName, bytes.data(), bytes.size()) {}
    size_t read(void* buffer, size_t count) override { return slowly(MemoryDataSource::read(buffer, count)); }
    size_t readAt(unsigned long long offset, void* buffer, size_t count) override {
        return slowly(MemoryDataSource::readAt(offset, buffer, count));
    }

private:
    static size_t slowly(size_t got) {
        std::this_thread::sleep_for(std::chrono::microseconds(got / 16));
        return got;
    }
};

// A TIFF file's strips or rows of tiles are decoded on several threads
// too, each through a libtiff handle of its own: a stop ends every one of
// them within the same limit, wherever the rows handed on have come to.
TEST(StopLatency, AStopEndsEveryTiffThreadWithinFiftyMs) {
    constexpr int kSide = 2048;
    const EncodedFixtures encoded;
    {
        const Bytes pixels = noise(kSide, kSide, 3);
        std::ofstream ppm(encoded.folder() + "/noise.ppm", std::ios::binary);
        ppm << "P6\n" << kSide << " " << kSide << "\n255\n";
        ppm.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    const struct {
        const char* what;
        const char* recipe;
    } cases[] = {
        {"LZW strips", "pnmtotiff -truecolor -lzw -rowsperstrip 16 noise.ppm > f.tif"},
        {"deflate tiles", "pnmtotiff -truecolor noise.ppm > s.tif && tiffcp -c zip -t -w 256 -l 256 s.tif f.tif"},
    };
    for (const auto& c : cases) {
        const Bytes file = readFileBytes(encoded.make(c.recipe, "f.tif"));
        ASSERT_FALSE(file.empty()) << c.what;
        for (const double share : {0.05, 0.3}) {
            SCOPED_TRACE(std::string(c.what) + " stopped at " + std::to_string(share));
            auto worker = std::make_unique<DecodeWorker>(std::make_unique<TiffReader>(3),
                                                         std::make_unique<SlowSource>("threads", file),
                                                         makeTileSource(1), 256, nullptr);
            takeRows(*worker, 10000, 1, [&] { return worker->progress().rowsDecoded >= share * kSide; });
            ASSERT_FALSE(worker->progress().finished) << "decoded before the stop";
            expectPromptStop(std::move(worker));
        }
    }
}

}  // namespace
