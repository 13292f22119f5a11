// Writes one of the benchmark's synthetic panoramas, for runs of the viewer
// itself on a large picture (the frame-rate part of scripts/bench.sh):
//   orbisk_write_panorama PATH WIDTH HEIGHT [RESTART_ROWS]
// with a restart marker every RESTART_ROWS rows of MCUs when given. Exit
// code 0 when the file was written.
#include <cstdio>
#include <cstdlib>

#include "bench/synthetic_panorama.h"

namespace {

// The load benchmark's quality, so both parts of the benchmark see the same files.
constexpr int kJpegQuality = 90;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s PATH WIDTH HEIGHT [RESTART_ROWS]\n", argv[0]);
        return 1;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    if (width < 1 || height < 1 || width > 65500 || height > 65500) {
        std::fprintf(stderr, "%s: sides from 1 to 65500 pixels\n", argv[0]);
        return 1;
    }
    const int restartRows = argc == 5 ? std::atoi(argv[4]) : 0;
    if (restartRows < 0) {
        std::fprintf(stderr, "%s: restart rows from 0\n", argv[0]);
        return 1;
    }
    return writeSyntheticPanorama(argv[1], width, height, kJpegQuality, false, restartRows) ? 0 : 1;
}
