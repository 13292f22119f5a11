#pragma once
// Cutting one cell of the panorama grid out of the decoded picture, with or
// without the ring of neighbouring pixels, into the pixel layout the tile is
// uploaded in. Pure CPU work on the caller's pictures: no GL, no messages,
// callable from any thread as long as nobody writes the picture meanwhile.
#include <memory>

#include "image/image.h"

// Bytes per pixel of the cell cut from a picture of `components`: RGB is
// widened to 4 bytes (opaque alpha), the layout drivers store textures in,
// so that the upload is a copy instead of a conversion; 1 and 4 stay.
int cellComponentsFor(int components);

// A new (w + 2 ring) x (h + 2 ring) image, alignment 4, with
// cellComponentsFor(picture's components), holding the picture's rectangle
// (x, y, w, h) at (ring, ring) and, for ring 1, the ring written as
// writeRing does. Null when ring is not 0 or 1, the rectangle is empty or
// not inside the picture, or the memory cannot be had.
std::unique_ptr<Image> cutCell(const Image& picture, int x, int y, int w, int h, int ring);

// Writes the one-pixel ring of `cell`, a (w + 2) x (h + 2) image whose inside
// holds the picture's rectangle (x, y, w, h): the pixels next to the
// rectangle, or its own edge pixels where it touches an edge of the picture
// (the picture does not wrap, although its first and last columns meet on the
// cylinder). A corner takes the diagonal neighbour only when both neighbours
// at that corner exist, else the rectangle's own corner pixel. The cell has
// the picture's components or cellComponentsFor them. False, and nothing
// written, when the sizes or the rectangle do not fit.
bool writeRing(const Image& picture, Image& cell, int x, int y, int w, int h);
