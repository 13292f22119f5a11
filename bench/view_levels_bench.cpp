// How long the choice of a view's tiles and levels takes (tilesForView), for
// a 1920 x 1080 window over a 65000 x 16000 panorama of 256-pixel tiles, at
// several zooms and on both surfaces: the median of many runs in
// microseconds, of the wall clock and of the thread's own processor time
// (which a busy machine inflates less), with the number of tiles chosen.
// Not part of the test suite.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "stream/view_levels.h"

namespace {

double threadMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec * 1e-3;
}

struct Case {
    const char* what;
    bool sphere;
    double verticalFov;
    double pitch;
    double eye;
};

GridGeometry gridOf(int width, int height, int pitch) {
    GridGeometry grid;
    grid.imageWidth = width;
    grid.imageHeight = height;
    grid.pitchX = grid.pitchY = pitch;
    grid.columns = (width + pitch - 1) / pitch;
    grid.rows = (height + pitch - 1) / pitch;
    grid.lastColumnWidth = width - (grid.columns - 1) * pitch;
    grid.lastRowHeight = height - (grid.rows - 1) * pitch;
    return grid;
}

}  // namespace

int main() {
    const Case cases[] = {
        {"cylinder, start view (50 degrees)", false, 50.0, 0.0, 0.0},
        {"cylinder, wide (14 degrees of a 88-degree-high wall)", false, 80.0, 0.0, 0.0},
        {"cylinder, a texel a pixel", false, 0.95, 0.0, 0.0},
        {"cylinder, Pannini 1, pitched 20", false, 60.0, 20.0, 1.0},
        {"sphere, start view", true, 50.0, 0.0, 0.0},
        {"sphere, near the zenith", true, 50.0, -80.0, 0.0},
        {"sphere, little planet", true, 120.0, 90.0, 1.0},
    };
    const int runs = 200;
    std::printf("tilesForView, 1920x1080 window, 256-pixel tiles, median of %d runs\n", runs);
    for (const Case& c : cases) {
        const GridGeometry grid = c.sphere ? gridOf(65000, 32500, 256) : gridOf(65000, 16000, 256);
        PictureSurface surface;
        surface.surface = c.sphere ? Surface::Sphere : Surface::Cylinder;
        ViewWindow view;
        view.heading = 123.0;
        view.pitch = c.pitch;
        view.lens = Lens{c.verticalFov, 1920.0 / 1080.0, c.eye, surface.surface};
        view.width = 1920;
        view.height = 1080;
        std::vector<double> times, cpu;
        size_t tiles = 0;
        for (int i = 0; i < runs; ++i) {
            view.heading = 123.0 + i * 0.01;
            const double cpuStart = threadMicroseconds();
            const auto start = std::chrono::steady_clock::now();
            tiles = tilesForView(view, surface, grid).size();
            const auto stop = std::chrono::steady_clock::now();
            cpu.push_back(threadMicroseconds() - cpuStart);
            times.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
        }
        std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
        std::nth_element(cpu.begin(), cpu.begin() + runs / 2, cpu.end());
        std::printf("  %-52s %5zu tiles  %7.0f us  (%.0f us of processor time)\n", c.what, tiles, times[runs / 2],
                    cpu[runs / 2]);
    }
    return 0;
}
