#pragma once
// Deterministic panorama pictures for the benchmark: a sky with clouds, two
// mountain ranges, a meadow and some grain, so that the JPEG holds about as
// much detail per pixel as a photograph and decodes at a photograph's speed.

// Writes a JPEG of width x height RGB pixels at `quality` (0..100), baseline
// or progressive, with a restart marker every `restartRows` rows of MCUs (0:
// none), to `path`, row by row (a picture of any size takes a row's memory);
// the same arguments always give the same bytes. False (with a line on
// standard error) when the file cannot be written.
bool writeSyntheticPanorama(const char* path, int width, int height, int quality, bool progressive = false,
                            int restartRows = 0);
