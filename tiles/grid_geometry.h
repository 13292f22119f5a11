#pragma once
// A tile grid over a picture as a plain value: what the GL thread needs to
// place the tiles and lay out the wall, without the picture or the source
// that cuts it (which the cutting thread frees row by row).
struct GridGeometry {
    int imageWidth = 0;       // the picture's sizes, in pixels
    int imageHeight = 0;
    int columns = 0;          // cells across and up
    int rows = 0;
    int pitchX = 0;           // where each cell's content starts: column * pitchX
    int pitchY = 0;           // and row * pitchY
    int lastColumnWidth = 0;  // content of the rightmost column
    int lastRowHeight = 0;    // content of the top row
};
