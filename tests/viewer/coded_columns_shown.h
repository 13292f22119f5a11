#pragma once
// A frame of a column-coded panorama (tests/viewer/position_code.h) read
// back and held against the columns the camera looks at.
#include "viewer/zylinder_viewer.h"

// Draws `viewer` (a window of windowWidth x windowHeight) over a magenta
// clear and checks a lattice of its pixels, every 32nd across from 16 and
// every 48th up from 24, that see a row of the pictureWidth x pictureHeight
// column-coded picture at least two pixels from its top and bottom: none is
// a hole (magenta), each shows the column seen there within `tolerance`
// picture pixels (round the circle), and more than 40 are checked. Needs
// the GL test context.
void expectCodedColumnsShown(ZylinderViewer& viewer, int windowWidth, int windowHeight, int pictureWidth,
                             int pictureHeight, double tolerance);
