#include "tests/app/picture_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

PictureFolder::PictureFolder() {
    char pattern[] = "/tmp/orbisk-switch-test-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
}

PictureFolder::~PictureFolder() {
    for (const std::string& file : files_) unlink(file.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
}

std::string PictureFolder::addFile(const std::string& name, const std::string& bytes) {
    files_.push_back(path_ + "/" + name);
    if (FILE* f = std::fopen(files_.back().c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return files_.back();
}

std::string PictureFolder::addPicture(const std::string& name, int width, int height, int seed) {
    std::string bytes(18, '\0');
    bytes[2] = 2;  // uncompressed true colour
    bytes[12] = static_cast<char>(width & 0xff);
    bytes[13] = static_cast<char>(width >> 8);
    bytes[14] = static_cast<char>(height & 0xff);
    bytes[15] = static_cast<char>(height >> 8);
    bytes[16] = 24;
    bytes.reserve(bytes.size() + static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bytes.push_back(static_cast<char>((x * 7 + seed * 40) & 0xff));
            bytes.push_back(static_cast<char>((y * 5 + seed * 90) & 0xff));
            bytes.push_back(static_cast<char>((x + y + seed * 20) & 0xff));
        }
    return addFile(name, bytes);
}
