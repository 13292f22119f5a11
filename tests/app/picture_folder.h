#pragma once
// A temporary folder of small panorama files for the switching tests,
// removed with its files.
#include <string>

#include "tests/support/temporary_directory.h"

class PictureFolder {
public:
    // Writes a width x height 24-bit TGA picture `name` whose colours depend
    // on `seed`, and returns its path.
    std::string addPicture(const std::string& name, int width, int height, int seed);
    // Writes `name` holding `bytes` (no picture of any kind), returns its path.
    std::string addFile(const std::string& name, const std::string& bytes);
    bool valid() const { return !directory_.path().empty(); }

private:
    TemporaryDirectory directory_{"orbisk-switch-test"};
};
