#include "tiles/tile_page.h"

#include <cstring>

int cellsPerPageSide(int pitch) {
    if (pitch < 1 || pitch > kPageSide / 4) return 1;
    return kPageSide / pitch;
}

namespace {

// Copies the cell's texels x0..x1 - 1 of rows y0..y1 - 1 to the same texels
// of the page moved by (dx, dy).
void copyRect(Image& page, const Image& cell, int x0, int x1, int y0, int y1, int dx, int dy) {
    if (x1 <= x0 || y1 <= y0) return;
    const size_t bytes = static_cast<size_t>(x1 - x0) * static_cast<size_t>(cell.components);
    for (int y = y0; y < y1; ++y) std::memcpy(page.pixel(x0 + dx, y + dy), cell.pixel(x0, y), bytes);
}

}  // namespace

bool copyCellIntoPage(Image& page, const Image& cell, int x, int y, int ring, PageEdges edges) {
    if (!page.valid() || !cell.valid() || page.components != cell.components) return false;
    if (ring != 0 && ring != 1) return false;
    const int w = cell.width - 2 * ring;
    const int h = cell.height - 2 * ring;
    if (w < 1 || h < 1 || x < 0 || y < 0) return false;
    if (x > page.width - cell.width || y > page.height - cell.height) return false;
    // Columns and rows of the cell to copy: its content, widened by the ring
    // on the sides that lie on the block's edge.
    const int left = edges.left ? 0 : ring;
    const int right = edges.right ? cell.width : ring + w;
    // The content rows, with the side columns the edges ask for.
    copyRect(page, cell, left, right, ring, ring + h, x, y);
    // The ring's bottom and top rows where they lie on the edge, with the
    // corners where both of their sides do.
    if (edges.bottom) copyRect(page, cell, left, right, 0, ring, x, y);
    if (edges.top) copyRect(page, cell, left, right, ring + h, cell.height, x, y);
    return true;
}
