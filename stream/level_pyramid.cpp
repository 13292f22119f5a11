#include "stream/level_pyramid.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "tiles/cell_cut.h"
#include "tiles/mipmap_levels.h"

// One level's band: the level rows from `low` up, enough for the row of cells
// being filled, its ring, and the one row above that the next level pairs
// with the top row. Rows arrive counting down from the level's top.
struct LevelPyramid::Level {
    LevelSize size;
    std::unique_ptr<Image> band;  // pitch + 2 rows of the level's width
    int low = 0;                  // the level row held in band row 0
    int high = 0;                 // one past the highest level row the band holds
    int cellRow = 0;              // the row of cells being filled, counting down
    int nextY = 0;                // the level row expected next; -1 once all came
};

namespace {

int halved(int side, int times) { return times >= 31 ? 0 : side >> times; }

// The band of the row of cells `cellRow`: its content, `ring` rows around it
// where the level has them, and the row above it for pairing.
void bandOf(int cellRow, int pitch, int ring, int height, int& low, int& high) {
    const int64_t bottom = static_cast<int64_t>(cellRow) * pitch;
    low = static_cast<int>(std::max<int64_t>(0, bottom - ring));
    high = static_cast<int>(std::min<int64_t>(height, bottom + pitch + 1));
}

}  // namespace

LevelSize levelSize(int width, int height, int pitch, int level) {
    LevelSize size;
    if (width < 1 || height < 1 || pitch < 1 || level < 0) return size;
    size.width = halved(width, level);
    size.height = halved(height, level);
    size.pitch = halved(pitch, level) > 0 ? halved(pitch, level) : 1;
    size.columns = static_cast<int>((static_cast<int64_t>(size.width) + size.pitch - 1) / size.pitch);
    size.rows = static_cast<int>((static_cast<int64_t>(size.height) + size.pitch - 1) / size.pitch);
    return size;
}

int deepestLevelOfCell(int width, int height, int pitch, int column, int row, int deepest) {
    for (int level = deepest; level >= 0; --level) {
        const LevelSize size = levelSize(width, height, pitch, level);
        if (column >= 0 && row >= 0 && column < size.columns && row < size.rows) return level;
    }
    return -1;
}

int deepestLevel(int width, int height) {
    if (width < 1 || height < 1) return -1;
    int level = 0;
    while (halved(width, level + 1) >= 1 && halved(height, level + 1) >= 1) ++level;
    return level;
}

LevelPyramid::LevelPyramid(int width, int height, int components, int pitch, int ring, int lastLevel)
    : components_(components), pitch_(pitch), ring_(ring) {
    if (width < 1 || height < 1 || pitch < 1 || pitch > INT_MAX - 2 || (ring != 0 && ring != 1)) return;
    if (components != 1 && components != 3 && components != 4) return;
    if (lastLevel < 0 || lastLevel > deepestLevel(width, height)) return;
    for (int k = 0; k <= lastLevel; ++k) {
        auto level = std::make_unique<Level>();
        level->size = levelSize(width, height, pitch, k);
        // A band never needs more rows than the level has.
        const int bandRows =
            static_cast<int>(std::min<int64_t>(level->size.height, static_cast<int64_t>(level->size.pitch) + 2));
        level->band.reset(new (std::nothrow) Image(level->size.width, bandRows, components, 4));
        if (!level->band || !level->band->valid()) return;
        level->cellRow = level->size.rows - 1;
        bandOf(level->cellRow, level->size.pitch, ring, level->size.height, level->low, level->high);
        level->nextY = level->size.height - 1;
        levels_.push_back(std::move(level));
    }
    valid_ = true;
}

LevelPyramid::~LevelPyramid() = default;

unsigned char* LevelPyramid::nextRow() {
    if (!valid_ || levels_.front()->nextY < 0) return nullptr;
    Level& top = *levels_.front();
    return top.band->pixel(0, top.nextY - top.low);
}

bool LevelPyramid::commitRow() {
    if (!nextRow()) return false;
    ++rowsTaken_;
    if (!rowWritten(0)) {
        valid_ = false;
        return false;
    }
    return true;
}

bool LevelPyramid::addRow(const unsigned char* row) {
    unsigned char* to = nextRow();
    if (!to) return false;
    std::memcpy(to, row, static_cast<size_t>(levels_.front()->size.width) * static_cast<size_t>(components_));
    return commitRow();
}

bool LevelPyramid::rowWritten(size_t index) {
    Level& level = *levels_[index];
    const int y = level.nextY--;
    // The level below takes the mean of rows 2i and 2i + 1 as its row i, so
    // an even row completes its pair (the odd one above came first); the
    // top row of an odd height has no pair and no part in the levels below.
    if (index + 1 < levels_.size() && y % 2 == 0 && y + 1 < level.size.height) {
        Level& below = *levels_[index + 1];
        const int i = y / 2;
        if (i == below.nextY) {
            boxAverageRow(components_, level.band->pixel(0, y - level.low), level.band->pixel(0, y + 1 - level.low),
                          components_, below.band->pixel(0, i - below.low), below.size.width);
            if (!rowWritten(index + 1)) return false;
        }
    }
    // Every row a row of cells needs has come once the band's lowest has;
    // with cells of one pixel the next row down may then be complete too.
    while (level.cellRow >= 0 && level.nextY < level.low)
        if (!cutRowOfCells(level, index)) return false;
    return true;
}

bool LevelPyramid::cutRowOfCells(Level& level, size_t index) {
    Image& band = *level.band;
    // The cut reads the band as the picture it stands for: only the rows it
    // holds for this row of cells, so that where those rows end at the
    // level's edge the ring repeats the edge, as for a whole picture, and
    // everywhere else the ring is the neighbouring row.
    const int capacity = band.height;
    band.height = level.high - level.low;
    const int pitch = level.size.pitch;
    const int bottom = level.cellRow * pitch;
    const int contentHeight = std::min(pitch, level.size.height - bottom);
    bool ok = true;
    for (int column = 0; column < level.size.columns && ok; ++column) {
        const int x = column * pitch;
        const int w = std::min(pitch, level.size.width - x);
        PyramidCell cell;
        cell.level = static_cast<int>(index);
        cell.column = column;
        cell.row = level.cellRow;
        cell.pixels = cutCell(band, x, bottom - level.low, w, contentHeight, ring_);
        ok = cell.pixels != nullptr;
        if (ok) cut_.push_back(std::move(cell));
    }
    band.height = capacity;
    if (!ok) return false;

    // The next row of cells down keeps the rows it shares with this one: its
    // top ring and the row above that.
    --level.cellRow;
    if (level.cellRow < 0) return true;
    int low = 0, high = 0;
    bandOf(level.cellRow, pitch, ring_, level.size.height, low, high);
    const size_t rowBytes = static_cast<size_t>(level.size.width) * static_cast<size_t>(components_);
    for (int y = high - 1; y >= std::max(low, level.low); --y)
        std::memmove(band.pixel(0, y - low), band.pixel(0, y - level.low), rowBytes);
    level.low = low;
    level.high = high;
    return true;
}

std::vector<PyramidCell> LevelPyramid::takeCells() { return std::move(cut_); }

bool LevelPyramid::finished() const {
    if (!valid_) return false;
    return std::all_of(levels_.begin(), levels_.end(),
                       [](const std::unique_ptr<Level>& level) { return level->nextY < 0 && level->cellRow < 0; });
}

int64_t LevelPyramid::bandBytes() const {
    int64_t bytes = 0;
    for (const auto& level : levels_) bytes += static_cast<int64_t>(level->band->byteCount());
    return bytes;
}
