#pragma once
// Textures a panorama gets from elsewhere as the view moves: a panorama too
// large for the graphics memory keeps coarse textures of its own and shows
// finer ones where the view needs them (Panorama::showTile). The viewer asks
// its supply before every frame. GL thread only.
#include <cstdint>
#include <string>

class Camera;
class Panorama;

class TextureSupply {
public:
    virtual ~TextureSupply() = default;
    // Makes and deletes the textures `panorama` shows for a view of `camera`
    // in a window of width x height pixels; true while later frames have
    // work to do (the caller then draws again).
    virtual bool update(Panorama& panorama, const Camera& camera, unsigned width, unsigned height) = 0;
    // Forgets every texture shown in the panorama's place and deletes them.
    virtual void release(Panorama& panorama) = 0;
    // Where the finer levels are kept: empty while in memory, else the
    // file's path; and the bytes they take there.
    virtual std::string storeFile() const = 0;
    virtual std::uint64_t storeBytes() const = 0;
};
