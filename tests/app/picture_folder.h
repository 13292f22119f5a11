#pragma once
// A temporary folder of small panorama files for the switching tests,
// removed with its files.
#include <string>
#include <vector>

class PictureFolder {
public:
    PictureFolder();
    ~PictureFolder();
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    // Writes a width x height 24-bit TGA picture `name` whose colours depend
    // on `seed`, and returns its path.
    std::string addPicture(const std::string& name, int width, int height, int seed);
    // Writes `name` holding `bytes` (no picture of any kind), returns its path.
    std::string addFile(const std::string& name, const std::string& bytes);
    bool valid() const { return !path_.empty(); }

private:
    std::string path_;
    std::vector<std::string> files_;
};
