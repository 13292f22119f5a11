#pragma once
// Small tiles share texture pages. A texture of its own for every cell of a
// small tile size costs the driver more for its bookkeeping than for the
// texels (a 4-texel grid over a large panorama is hundreds of thousands of
// textures) and a bind per cell every frame. Instead a page gathers a square
// block of neighbouring cells, laid out as they lie in the picture, into
// one texture about kPageSide texels a side, made as a tile of the border
// mode would be made from that block as one cell: the content of the block,
// and for the bordered modes a ring of one texel around the block. Inside a
// page a cell's edge texels filter with their neighbours' own texels, which
// are exactly the ring a cell of its own would carry, so the block has no
// seams inside at any mipmap level, and its levels fall on the same blocks
// of the picture as a large tile's. Pure CPU work: no GL.
#include "image/image.h"

// The side of a page, in picture pixels, that the blocks fill.
constexpr int kPageSide = 256;

// How many cells of `pitch` pixels a page holds along each side: 1 (each
// cell a texture of its own) for a pitch above kPageSide / 4, which keeps the
// number of textures low enough; otherwise as many as fit in kPageSide.
int cellsPerPageSide(int pitch);

// Which sides of a cell lie on the edge of its page's block.
struct PageEdges {
    bool left = false, right = false, bottom = false, top = false;
};

// Copies `cell`, a cell's pixels as cut (content of (width - 2 ring) x
// (height - 2 ring) at (ring, ring), ring 0 or 1), into `page` with its
// content at (x + ring, y + ring): the content always, the ring's sides and
// corners only where they lie on the block's edges (`edges`), since inside
// the block the neighbours' content holds the same pixels. False, and
// nothing copied, when the components differ, the ring is not 0 or 1, or
// the cell does not fit inside the page there.
bool copyCellIntoPage(Image& page, const Image& cell, int x, int y, int ring, PageEdges edges);
