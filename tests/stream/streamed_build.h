#pragma once
// A streamed panorama built on the calling thread, for tests: the picture's
// levels cut into a tile store, every tile's coarse texture placed in the
// panorama's grid, and the streamer of its finer textures. Needs the GL
// test context.
#include <cstdint>
#include <memory>
#include <string>

#include "image/image.h"
#include "stream/texture_streamer.h"
#include "viewer/panorama.h"

// Builds `panorama`'s grid from `picture` (the panorama's tile size and
// border mode decide the cells) for a texture budget of `textureBudget`
// bytes, the store in memory when it fits `storeBudget` bytes, else in a
// file, and makes the streamer the panorama's texture supply; the streamer,
// owned by the panorama, or null, with the cause in *failure, when a step
// fails.
TextureStreamer* buildStreamedPanorama(Panorama& panorama, const Image& picture,
                                                       std::uint64_t textureBudget, std::uint64_t storeBudget,
                                                       std::string* failure);
