#pragma once
// The levels of a picture built from its rows as a reader delivers them, top
// row first, and cut into cells on every level as soon as a row of cells is
// complete. Level 0 is the picture; each level below halves the one above
// with the 2 x 2 box filter every mipmap level uses (tiles/mipmap_levels.h),
// so level k is exactly the k-th mipmap level of the whole picture. Each
// level is cut at half the pitch of the level above, so that cell (column,
// row) of every level shows the same part of the picture as cell (column,
// row) of level 0: the tile's picture at that level. Each
// level keeps only the rows its next row of cells still needs (a band of
// about a cell's height across the level), so a picture of any height costs
// a few bands of memory, never the whole picture: what is cut leaves at
// once (takeCells) for wherever the cells are kept. Pure CPU work: no GL.
#include <cstdint>
#include <memory>
#include <vector>

#include "image/image.h"

// One cell of one level: its content and ring as cutCell makes it
// (tiles/cell_cut.h), with RGB widened to four bytes.
struct PyramidCell {
    int level = 0;
    int column = 0;
    int row = 0;  // 0 at the bottom, as the picture's rows
    std::unique_ptr<Image> pixels;
};

// The sizes of level `level` of a picture of width x height cut at `pitch`
// on level 0: each side halved, rounded down, `level` times, and the pitch
// too (at least 1).
struct LevelSize {
    int width = 0;
    int height = 0;
    int pitch = 0;    // of the level's cells
    int columns = 0;  // cells across
    int rows = 0;     // cells up
};
LevelSize levelSize(int width, int height, int pitch, int level);

// The deepest level, at most `deepest`, that has a cell (column, row) for a
// width x height picture cut at `pitch` on level 0: `deepest` for most
// cells; shallower for a cell at the right or top edge whose few pixels the
// halving of an odd side leaves out; -1 when level 0 has no such cell.
int deepestLevelOfCell(int width, int height, int pitch, int column, int row, int deepest);

// The deepest level at which both sides of a width x height picture still
// hold at least one pixel; -1 for an empty picture.
int deepestLevel(int width, int height);

class LevelPyramid {
public:
    // Levels 0 to lastLevel of a width x height picture of `components` (1,
    // 3 or 4) bytes a pixel, level 0 cut into cells of pitch x pitch pixels
    // and each level below at half the pitch (at least 1), with `ring` (0 or
    // 1) pixels of their neighbours around them. Check valid():
    // false when a size is out of range (lastLevel beyond deepestLevel, a
    // pitch below 1, a band larger than an Image holds) or the bands' memory
    // cannot be had.
    LevelPyramid(int width, int height, int components, int pitch, int ring, int lastLevel);
    LevelPyramid(const LevelPyramid&) = delete;
    LevelPyramid& operator=(const LevelPyramid&) = delete;
    ~LevelPyramid();

    bool valid() const { return valid_; }
    // Where the next picture row (from the top) goes: width x components
    // bytes, for a reader to write into in place. Null once every row has come
    // or after a failure.
    unsigned char* nextRow();
    // The row at nextRow() is written: it is passed down the levels, and the
    // rows of cells it completes are cut. False when a cell's memory cannot
    // be had (the pyramid then takes no more rows) or no row was expected.
    bool commitRow();
    // nextRow, a copy of `row` (width x components bytes) into it, and
    // commitRow.
    bool addRow(const unsigned char* row);
    // The cells cut since the last call, level 0's before the deeper levels'
    // of the same row, each level's rows of cells top-down.
    std::vector<PyramidCell> takeCells();
    // Picture rows taken so far.
    int rowsTaken() const { return rowsTaken_; }
    // True once every row of the picture has come and every cell is cut.
    bool finished() const;
    // Bytes the bands hold: the pyramid's own memory, whatever the picture's
    // size.
    int64_t bandBytes() const;

private:
    struct Level;
    bool rowWritten(size_t level);
    bool cutRowOfCells(Level& level, size_t index);

    std::vector<std::unique_ptr<Level>> levels_;
    std::vector<PyramidCell> cut_;
    int components_ = 0;
    int pitch_ = 0;
    int ring_ = 0;
    int rowsTaken_ = 0;
    bool valid_ = false;
};
