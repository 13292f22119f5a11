#pragma once
// Writing synthetic panoramas as JPEG files, for tests and the benchmark.
#include <functional>

// Writes an RGB JPEG of width x height pixels at `quality` to `path`, in one
// baseline scan or, with `progressive`, libjpeg's usual progressive scans,
// asking `shadeRow(y, row)` to fill each row (width x 3 bytes, top row first),
// with a restart marker every `restartRows` rows of MCUs (0: none).
// Returns false when the file cannot be opened or written.
bool writeRgbJpegFile(const char* path, int width, int height, int quality,
                      const std::function<void(int y, unsigned char* row)>& shadeRow, bool progressive = false,
                      int restartRows = 0);
