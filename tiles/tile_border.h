#pragma once
// Tiles made from a picture that carries, around the tile's content, a ring
// of one texel taken from the neighbouring pixels of the panorama, so that
// filtering at the tile's edges reads the neighbours instead of a seam.
// Texture coordinates 0..1 across either tile address the content alone.
#include <memory>

#include "image/image.h"
#include "tiles/tile.h"

// Uploads the ring as the OpenGL texture border; coordinates need no
// adjustment. Where the driver drops texture borders, the content alone is
// uploaded, which still maps 0..1 onto it.
class TileWithBorderHW final : public Tile {
public:
    // Uploads the CPU copy, (width + 2) x (height + 2) texels, with border 1.
    void download(GLint envMode, GLint filter, GLint wrap) override;
    using Tile::download;

    // Makes the CPU copy from `image` (the caller keeps it): content plus a
    // ring of `border` texels, scaled as a whole where the content's sides do
    // not suit the driver (textureSideFor) so that the content becomes
    // width x height. False, and no CPU copy, when `image` has no pixels or
    // the memory for the copy cannot be had.
    bool create(const Image& image, int border);
    // As above, taking `image` over (null is a failure): it becomes the CPU
    // copy itself when no scaling is needed.
    bool create(std::unique_ptr<Image> image, int border);

    int border() const { return border_; }

private:
    bool fitBordered(const Image& image, std::unique_ptr<Image> owned, int border);

    int border_ = 0;
};

// Uploads content and ring together as an ordinary texture and, while bound,
// scales the texture matrix so that coordinates 0..1 land on the content.
class TileWithBorderSW final : public Tile {
public:
    // Uploads the CPU copy with border 0.
    void download(GLint envMode, GLint filter, GLint wrap) override;
    using Tile::download;
    // Tiles are drawn with GL_MODELVIEW the current matrix mode, the mode
    // every drawing of this program works in; the three calls below expect
    // it and leave it so. Asking GL for the mode instead would stall a
    // threaded driver once per tile and frame.

    // Binds the texture and pushes the texture matrix.
    void bind() override;
    // Pops the texture matrix pushed by bind.
    void unbind() override;
    // Multiplies the texture matrix so that 0..1 maps onto the content
    // inside the ring. Only between bind and unbind of this tile.
    void applyTextureMatrix() override;

    // Makes the CPU copy from `image` (the caller keeps it), ring included,
    // at textureSideFor of its sides; `border` is the ring's width in texels.
    // False, and no CPU copy, when `image` has no pixels or the memory for
    // the copy cannot be had.
    bool create(const Image& image, int border);
    // As above, taking `image` over (null is a failure): it becomes the CPU
    // copy itself when no scaling is needed.
    bool create(std::unique_ptr<Image> image, int border);

    // The ring starts one pixel before the content, at a pitch of the tile
    // size less the ring: neither falls on the blocks of the picture's
    // levels, so the levels made from the copy as it is would average other
    // pixels than the other border modes' and draw a different picture when
    // zoomed out. Where the driver takes textures of any side, the copy is
    // widened here by mirroring it about its edge texels until it starts and
    // ends on the picture's blocks of kLevelBlock (or of the largest power of
    // two the cell holds, if smaller); only the levels that stay on those
    // blocks are kept (down to that block size, at least). The texture
    // matrix then maps 0..1 onto the content where it now lies.
    void alignLevels(int contentX, int contentY) override;

    int border() const { return border_; }
    int borderedWidth() const { return borderedWidth_; }
    int borderedHeight() const { return borderedHeight_; }

    // The block side, in picture pixels, of the levels alignLevels keeps
    // exact: views minified up to 16 times, which takes a picture 16 times
    // taller than the window, read levels that match the other modes'. It
    // widens a 256-texel tile by at most 16 texels each way.
    static constexpr int kLevelBlock = 16;

private:
    // The content inside the ring of the copy as create made it.
    void resetLayout();

    int border_ = 0;
    int borderedWidth_ = 0;
    int borderedHeight_ = 0;
    // Where the content lies in the copy, and the copy's sides, in texels
    // before any scaling: the ring and its sides until alignLevels moves it.
    int contentLeft_ = 0;
    int contentBottom_ = 0;
    int layoutWidth_ = 0;
    int layoutHeight_ = 0;
};
