#include "tiles/resource_tile.h"

#include <utility>

#include "diag/message_output.h"
#include "image/data_source.h"
#include "image/image_loading.h"

std::unique_ptr<Tile> loadTileFromResource(const char* name) {
    std::unique_ptr<ImageReader> reader = readerFor(name);
    if (!reader) errorOutput("Unkown file format for %s", name);
    std::unique_ptr<Image> image;
    {
        ResourceDataSource source(name);
        image = reader->read(source);
    }
    // The picture ships inside the executable, so this only happens to a
    // damaged build; the loading screen cannot be shown without it.
    if (!image) errorOutput("Unable to load resource %s\n", name);
    auto tile = std::make_unique<Tile>();
    // The decoded picture becomes the tile's CPU copy when its sides are
    // already powers of two, and is freed after scaling otherwise.
    if (!tile->create(std::move(image))) errorOutput("not enough Memory!\n");
    return tile;
}
