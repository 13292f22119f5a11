#include "viewer/zylinder_panorama.h"

#include <GL/gl.h>

#include <cmath>

#include "tiles/texture_env.h"
#include "viewer/angle_units.h"
#include "viewer/visible_columns.h"

namespace {

// Band rings reach this far beyond the wall's edges, far past any view the
// pitch limit allows.
constexpr float kBandDepth = 10.0f;

// The coarsest step a strip is bent in, 4 degrees (the default picture's
// columns already step by 3.2): along it the wall's curve departs from the
// flat triangles by under a thousandth of the radius.
constexpr double kMaxStripStep = 4.0 * 3.14159265358979323846 / 180.0;

}  // namespace

void ZylinderPanorama::setGeometry(const GridGeometry& grid) {
    Panorama::setGeometry(grid);
    // A full circle is the single-precision 2π the whole model is built on,
    // so a panorama that goes round keeps exactly its geometry.
    arc = wrapsAround() ? static_cast<double>(kTwoPi) : static_cast<double>(coverage) * static_cast<double>(kPi) / 180.0;
    radius = static_cast<double>(width) / arc;
    anglePerPixel = arc / static_cast<double>(grid.imageWidth);
    columnAngle = grid.pitchX * anglePerPixel;
    lastColumnAngle = grid.lastColumnWidth * anglePerPixel;
    pageAngle = columnAngle * cellsPerPage;
    lastPageAngle = columnAngle * (columns - 1 - (pageColumns - 1) * cellsPerPage) + lastColumnAngle;
    // A sixteenth of a column, doubled (so that it still divides the column)
    // while it stays within kMaxStripStep: a large panorama's columns are
    // narrow angles, and steps far finer than the curve needs only add
    // triangles, which cost the renderer more than the pixels when a view
    // holds hundreds of tiles. A picture narrower than one tile has a single
    // column far narrower than a tile's angle (a portrait photo round the
    // full circle: 254 pixels' worth of angle for a 1-pixel column), and a
    // sixteenth of the tile's angle could leave its strip a single segment
    // with both ends at one point; its own width is divided instead.
    angleStep = (columns == 1 ? lastColumnAngle : columnAngle) * 0.0625;
    // Small cells are drawn a page at a time, the strip no longer ending at
    // every cell: their steps go on doubling up to kMaxStripStep (a step as
    // fine as a 2-pixel cell would cost the renderer more triangles than the
    // picture has pages).
    const int doublings = cellsPerPage > 1 ? 30 : 4;
    for (int doubling = 0; doubling < doublings && angleStep * 2.0 <= kMaxStripStep; ++doubling) angleStep *= 2.0;
}

bool ZylinderPanorama::hasGrid() const {
    return pageColumns > 0 && pageRows > 0 &&
           tiles.size() == static_cast<size_t>(pageColumns) * static_cast<size_t>(pageRows);
}

bool ZylinderPanorama::wrapsAround() const { return !(coverage < 360.0f); }

void ZylinderPanorama::drawRange(float startAngle, float stopAngle) {
    if (!hasGrid()) return;
    const ScopedTextureEnvMode envMode(tileEnvMode());
    const ColumnRun run = wrapsAround() ? visibleColumns(startAngle, stopAngle, pageAngle, pageColumns)
                                        : visibleColumnsOnArc(startAngle, stopAngle, pageAngle, pageColumns);
    for (int i = 0; i < run.count; ++i) drawColumn((run.first + i) % pageColumns);
}

void ZylinderPanorama::drawAll() {
    if (!hasGrid()) return;
    const ScopedTextureEnvMode envMode(tileEnvMode());
    for (int column = 0; column < pageColumns; ++column) drawColumn(column);
}

void ZylinderPanorama::drawColumn(int column) {
    const float startAngle = static_cast<float>(column * pageAngle);
    const float angleWidth = static_cast<float>(column == pageColumns - 1 ? lastPageAngle : pageAngle);
    for (int row = 0; row < pageRows; ++row) {
        const float bottom = static_cast<float>(row) * pageHeight - height * 0.5f;
        const float stripHeight = row == pageRows - 1 ? lastPageHeight : pageHeight;
        Tile* tile = tileAt(column, row);
        // An open grid's cell whose tile is still to come.
        if (!tile) continue;
        tile->bind();
        tile->applyTextureMatrix();
        drawStrip(startAngle, bottom, angleWidth, stripHeight);
        tile->unbind();
    }
}

bool ZylinderPanorama::advance(float& t) const {
    // The steps are summed in single precision, the same sum drawStrip makes
    // for its vertices, so the outline meets the strip's vertices exactly. A
    // step too small to move the sum would never end the walk.
    const float next = static_cast<float>(t + angleStep);
    if (!(next > t)) return false;
    t = next;
    return true;
}

void ZylinderPanorama::wallVertex(float angle, float y) const {
    const double theta = angle;
    glVertex3f(static_cast<float>(radius * std::cos(theta)), y, static_cast<float>(radius * std::sin(theta)));
}

void ZylinderPanorama::wallEdge(float angle, float bottom, float top, float s, bool textured) const {
    const double theta = angle;
    const float x = static_cast<float>(radius * std::cos(theta));
    const float z = static_cast<float>(radius * std::sin(theta));
    if (textured) glTexCoord2f(s, 0.0f);
    glVertex3f(x, bottom, z);
    if (textured) glTexCoord2f(s, 1.0f);
    glVertex3f(x, top, z);
}

void ZylinderPanorama::drawStrip(float startAngle, float bottom, float angleWidth, float stripHeight) {
    const float top = bottom + stripHeight;
    glBegin(GL_TRIANGLE_STRIP);
    float t = 0.0f;
    if (angleWidth > 0.0f) {
        do {
            wallEdge(startAngle + t, bottom, top, t / angleWidth, true);
        } while (advance(t) && t < angleWidth);
    }
    wallEdge(startAngle + angleWidth, bottom, top, 1.0f, true);
    glEnd();
}

void ZylinderPanorama::drawGrid() {
    if (cellsPerPage > 1) {
        drawPagedGrid();
        return;
    }
    float bottom = -height * 0.5f;
    for (int row = 0; row < rows; ++row) {
        const float rowHeight = row == rows - 1 ? lastTileHeight : tileHeight;
        float startAngle = 0.0f;
        for (int column = 0; column < columns; ++column) {
            const float angleWidth = static_cast<float>(column == columns - 1 ? lastColumnAngle : columnAngle);
            drawTileOutline(startAngle, bottom, angleWidth, rowHeight);
            startAngle += angleWidth;
        }
        bottom += rowHeight;
    }
}

void ZylinderPanorama::drawPagedGrid() {
    // The strips as drawn, a page each: white diagonals, red page edges.
    for (int row = 0; row < pageRows; ++row) {
        const float bottom = static_cast<float>(row) * pageHeight - height * 0.5f;
        const float stripHeight = row == pageRows - 1 ? lastPageHeight : pageHeight;
        for (int column = 0; column < pageColumns; ++column)
            drawTileOutline(static_cast<float>(column * pageAngle), bottom,
                            static_cast<float>(column == pageColumns - 1 ? lastPageAngle : pageAngle), stripHeight);
    }
    // Every cell's edges in red: whole lines down the wall and rings along
    // it, a handful of vertices per cell rather than an outline each (a
    // 4-pixel grid over a large panorama has millions of cells).
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 0.0f, 0.0f);
    const float wallBottom = -height * 0.5f;
    const float wallTop = height * 0.5f;
    glBegin(GL_LINES);
    for (int column = 1; column < columns; ++column) {
        const auto angle = static_cast<float>(column * columnAngle);
        wallVertex(angle, wallBottom);
        wallVertex(angle, wallTop);
    }
    glEnd();
    const auto end = static_cast<float>((columns - 1) * columnAngle + lastColumnAngle);
    for (int row = 1; row < rows; ++row) {
        const float y = static_cast<float>(row) * tileHeight + wallBottom;
        glBegin(GL_LINE_STRIP);
        float along = 0.0f;
        do {
            wallVertex(along, y);
        } while (advance(along) && along < end);
        wallVertex(end, y);
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
}

void ZylinderPanorama::drawTileOutline(float startAngle, float bottom, float angleWidth, float stripHeight) {
    const float top = bottom + stripHeight;
    const float endAngle = startAngle + angleWidth;
    glDisable(GL_TEXTURE_2D);

    // The strip's diagonals and inner verticals, in white.
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINE_STRIP);
    wallVertex(startAngle, top);
    float t = 0.0f;
    while (advance(t) && t < angleWidth) {
        wallVertex(startAngle + t, bottom);
        wallVertex(startAngle + t, top);
    }
    wallVertex(endAngle, bottom);
    glEnd();

    // The tile's edges, in red.
    glColor3f(1.0f, 0.0f, 0.0f);
    for (const float y : {bottom, top}) {
        glBegin(GL_LINE_STRIP);
        float along = 0.0f;
        if (angleWidth > 0.0f) {
            do {
                wallVertex(startAngle + along, y);
            } while (advance(along) && along < angleWidth);
        }
        wallVertex(endAngle, y);
        glEnd();
    }
    glBegin(GL_LINES);
    wallVertex(startAngle, bottom);
    wallVertex(startAngle, top);
    wallVertex(endAngle, bottom);
    wallVertex(endAngle, top);
    glEnd();

    glEnable(GL_TEXTURE_2D);
}

void ZylinderPanorama::drawBands() {
    glDisable(GL_TEXTURE_2D);
    const float wallBottom = -height * 0.5f;
    const float wallTop = height * 0.5f;
    const float ringStep = static_cast<float>(2.0 * angleStep);
    const float end = static_cast<float>(arc);
    for (const float lower : {wallBottom - kBandDepth, wallTop}) {
        const float upper = lower + kBandDepth;
        glBegin(GL_TRIANGLE_STRIP);
        for (float theta = 0.0f; theta < end;) {
            wallEdge(theta, lower, upper, 0.0f, false);
            const float next = theta + ringStep;
            if (!(next > theta)) break;
            theta = next;
        }
        wallEdge(end, lower, upper, 0.0f, false);
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
}
