// One panorama load in a fresh process, as the viewer makes it once per
// run: its time and its peak memory, or the time of each of its phases.
//   orbisk_load_probe FILE            one line of key=value figures:
//     load_ms               name to every tile uploaded (ZylinderPanorama
//                           256, border 1, GL_LINEAR; glFinish included),
//                           through the viewer's pipeline (PanoramaLoad)
//     resident_before_kb    resident size just before the load
//     peak_kb               highest resident size during the load
//     resident_after_kb     resident size after it (the textures remain)
//     worker_ms, cut_ms     the worker thread's time, and its share cutting
//     gl_busy_ms            the GL thread making and uploading tiles
//     gl_wait_ms            the GL thread waiting for the worker
//   orbisk_load_probe --whole FILE    the same figures (but the pipeline's)
//     for the whole-picture path, loadWholePicture: decode, then cut and upload
//   orbisk_load_probe --no-levels FILE   the pipeline's figures for tiles
//     without mipmap levels (filter off, GL_NEAREST), for their memory
//   orbisk_load_probe --decode FILE   decode_ms: the picture's reader alone, as
//     the viewer's worker runs it (a JPEG with restart markers on every
//     core), into a picture of its own; no OpenGL
//   orbisk_load_probe --phases FILE   the same work step by step through the
//     tile source and tile interfaces: decode_ms, cut_copied_ms and
//     cut_scaled_ms (cells whose copy gluScaleImage scales), scaled_tiles,
//     tiles, upload_ms, release_ms, total_ms
// Exit code 0 when the picture loaded, 1 otherwise. Needs $DISPLAY (Xvfb).
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/loading_screen.h"
#include "bench/process_memory.h"
#include "image/image_loading.h"
#include "load/panorama_load.h"
#include "tests/support/gl_test_context.h"
#include "tiles/tile_source_border.h"
#include "viewer/zylinder_panorama.h"
#include "tests/tiles/whole_picture_cut.h"
#include "tests/viewer/whole_picture_load.h"
#include "viewer/sphere_panorama.h"

namespace {

// The viewer's defaults: tile size 256, border mode 1, bilinear filter.
constexpr int kTileSize = 256;
constexpr int kBorderMode = 1;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool measureLoad(const char* path, bool whole, bool levels) {
    if (!resetPeakResident()) std::fprintf(stderr, "peak resident size not reset\n");
    const long before = statusKilobytes("VmRSS");
    auto panorama = std::make_unique<ZylinderPanorama>(kTileSize, kBorderMode, levels ? GL_LINEAR : GL_NEAREST);
    const Clock::time_point start = Clock::now();
    bool loaded = false;
    double busy = 0, wait = 0;
    DecodeProgress worker;
    if (whole) {
        loaded = loadWholePicture(*panorama, path);
        glFinish();
    } else {
        // As the viewer's idle calls do it, without the event loop between.
        PanoramaLoad load(path, std::move(panorama));
        for (;;) {
            Clock::time_point step = Clock::now();
            const PanoramaLoad::State state = load.advance(1e9);
            if (state != PanoramaLoad::State::Loading) glFinish();
            busy += millisecondsSince(step);
            if (state != PanoramaLoad::State::Loading) break;
            step = Clock::now();
            load.waitForWork(100);
            wait += millisecondsSince(step);
        }
        loaded = load.state() == PanoramaLoad::State::Loaded;
        worker = load.decodeProgress();
        panorama = load.takePanorama();
    }
    // A sphere is laid on its patches as the viewer does it on taking the
    // load over; that belongs to its load.
    std::unique_ptr<SpherePanorama> sphere;
    if (loaded && panorama && panorama->shape.surface == Surface::Sphere) sphere = SpherePanorama::fromGrid(*panorama);
    const double milliseconds = millisecondsSince(start);
    const long peak = statusKilobytes("VmHWM");
    const long after = statusKilobytes("VmRSS");
    std::printf("load_ms=%.3f resident_before_kb=%ld peak_kb=%ld resident_after_kb=%ld worker_ms=%.3f cut_ms=%.3f "
                "gl_busy_ms=%.3f gl_wait_ms=%.3f\n",
                milliseconds, before, peak, after, worker.workerMs, worker.cutMs, busy, wait);
    return loaded;
}

// Mirrors loadWholePictureFrom for border mode 1, with a clock around each
// step.
bool measurePhases(const char* path) {
    double decode = 0, cutCopied = 0, cutScaled = 0, upload = 0, release = 0;
    int scaled = 0;
    std::vector<std::unique_ptr<Tile>> tiles;
    TileSourceWithBorderSW source;
    Clock::time_point start = Clock::now();
    if (!readIntoSource(source, path)) return false;
    decode = millisecondsSince(start);
    source.setTileSize(kTileSize, kTileSize);
    for (int row = 0; row < source.rows(); ++row) {
        for (int column = 0; column < source.columns(); ++column) {
            start = Clock::now();
            std::unique_ptr<Tile> tile = createTileFrom(source, column, row);
            const double cut = millisecondsSince(start);
            // The cell plus its ring is as large as the texture exactly
            // when no scaling took place.
            if (tile->width() == source.columnWidth(column) + 2 && tile->height() == source.rowHeight(row) + 2) {
                cutCopied += cut;
            } else {
                cutScaled += cut;
                ++scaled;
            }
            start = Clock::now();
            // The filter the panorama gives its tiles for GL_LINEAR.
            tile->download(tile->components() == 1 ? GL_REPLACE : GL_DECAL, mipmapFilterFor(textureCaps()), GL_CLAMP);
            tile->discard();
            upload += millisecondsSince(start);
            tiles.push_back(std::move(tile));
        }
    }
    start = Clock::now();
    glFinish();
    upload += millisecondsSince(start);
    start = Clock::now();
    source.releaseImage();
    release = millisecondsSince(start);
    std::printf("decode_ms=%.3f cut_copied_ms=%.3f cut_scaled_ms=%.3f scaled_tiles=%d tiles=%zu upload_ms=%.3f "
                "release_ms=%.3f total_ms=%.3f\n",
                decode, cutCopied, cutScaled, scaled, tiles.size(), upload, release,
                decode + cutCopied + cutScaled + upload + release);
    return true;
}

bool measureDecode(const char* path) {
    const Clock::time_point start = Clock::now();
    const std::unique_ptr<Image> picture = readImage(path);
    const double milliseconds = millisecondsSince(start);
    if (!picture) return false;
    std::printf("decode_ms=%.3f\n", milliseconds);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--decode") == 0) return measureDecode(argv[2]) ? 0 : 1;
    const bool phases = argc == 3 && std::strcmp(argv[1], "--phases") == 0;
    const bool whole = argc == 3 && std::strcmp(argv[1], "--whole") == 0;
    const bool noLevels = argc == 3 && std::strcmp(argv[1], "--no-levels") == 0;
    if (argc != 2 && !phases && !whole && !noLevels) {
        std::fprintf(stderr, "usage: %s [--phases|--whole|--no-levels|--decode] FILE\n", argv[0]);
        return 1;
    }
    if (!ensureGlTestContext()) {
        std::fprintf(stderr, "%s: no X display for an OpenGL context\n", argv[0]);
        return 1;
    }
    // The viewer has drawn its loading screen by the time it loads.
    drawLoadingScreenOnce();
    const char* path = argv[argc - 1];
    return (phases ? measurePhases(path) : measureLoad(path, whole, !noLevels)) ? 0 : 1;
}
