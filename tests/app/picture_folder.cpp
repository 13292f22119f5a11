/*
 * Writes the switching tests' files into the folder's own temporary directory and returns each
 * full path: addFile stores the given bytes unchanged, while addPicture builds a TGA through
 * makeTga from a header sized width by height and pixels generated from the seed.
 */
#include "tests/app/picture_folder.h"

#include "tests/image/image_fixtures.h"

std::string PictureFolder::addFile(const std::string& name, const std::string& bytes) {
    const std::string path = directory_.file(name);
    writeBytes(path, Bytes(bytes.begin(), bytes.end()));
    return path;
}

std::string PictureFolder::addPicture(const std::string& name, int width, int height, int seed) {
    TgaHeader header;
    header.width = width;
    header.height = height;
    Bytes pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    // Three bytes per pixel, row by row, each masked to a byte; the seed offsets every channel, so
    // pictures of one size made with different seeds get different colours.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {static_cast<unsigned char>((x * 7 + seed * 40) & 0xff),
                                         static_cast<unsigned char>((y * 5 + seed * 90) & 0xff),
                                         static_cast<unsigned char>((x + y + seed * 20) & 0xff)});
    const std::string path = directory_.file(name);
    writeBytes(path, makeTga(header, pixels));
    return path;
}
