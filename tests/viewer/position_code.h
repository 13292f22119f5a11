#pragma once
// Pictures whose colours say where in the picture they were taken from, in
// a code that survives filtering and mipmap levels, for frames read back and
// compared with a ray model: one picture codes the column, another the row.
#include <memory>

#include "image/image.h"

enum class CodedAxis { Column, Row };

// A width x height RGB picture coding its column or its row (counted from
// the top). Red runs up and down over each 128 pixels in turn, two steps a
// pixel (a triangle wave: a blend of neighbours is a value between theirs,
// and a byte's rounding is a quarter of a pixel); blue does the same 64
// pixels later, so that one of the two is always far from a turn, where its
// value names places 64 or more pixels apart; green is a ramp over the whole
// picture, coarse but blended as faithfully, which picks between them.
std::unique_ptr<Image> positionCodedPicture(CodedAxis axis, int width, int height);

// The position along a coded axis of `length` pixels that the colour `rgb`
// gives, continuous (pixel k spans k to k + 1): of the places where the wave
// far from its turn has its value, the one nearest to the ramp's.
double decodePosition(const unsigned char* rgb, int length);
