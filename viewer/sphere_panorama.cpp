#include "viewer/sphere_panorama.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tiles/texture_env.h"
#include "viewer/angle_units.h"

namespace {

// The longest side of a patch's triangles, 3 degrees: a chord of that angle
// departs from a parallel of latitude by under 0.01 degree, so the pixels a
// tile covers are its own to within that.
constexpr double kMaxSegment = 3.0 * 3.14159265358979323846 / 180.0;

constexpr double kRadian = 3.14159265358979323846 / 180.0;

void spherePoint(double longitude, double latitude, float out[3]) {
    out[0] = static_cast<float>(std::cos(latitude) * std::cos(longitude));
    out[1] = static_cast<float>(std::sin(latitude));
    out[2] = static_cast<float>(std::cos(latitude) * std::sin(longitude));
}

double angleBetween(const float a[3], const float b[3]) {
    const double dot = static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
                       static_cast<double>(a[2]) * b[2];
    return std::acos(std::clamp(dot, -1.0, 1.0));
}

}  // namespace

SpherePanorama::SpherePanorama(int edge, int mode, int textureFilter, const SphereExtent& extent)
    : Panorama(edge, mode, textureFilter), extent_(extent) {}

bool SpherePanorama::hasGrid() const {
    return pageColumns > 0 && pageRows > 0 &&
           tiles.size() == static_cast<size_t>(pageColumns) * static_cast<size_t>(pageRows) &&
           patches_.size() == tiles.size();
}

SpherePanorama::Patch SpherePanorama::makePatch(double west, double east, double south, double north) const {
    Patch p;
    p.west = west;
    p.east = east;
    p.south = south;
    p.north = north;
    p.segmentsAcross = std::max(1, static_cast<int>(std::ceil((east - west) / kMaxSegment)));
    p.segmentsUp = std::max(1, static_cast<int>(std::ceil((north - south) / kMaxSegment)));
    const int across = p.segmentsAcross + 1;
    const int up = p.segmentsUp + 1;
    p.positions.reserve(static_cast<size_t>(across * up * 3));
    p.texCoords.reserve(static_cast<size_t>(across * up * 2));
    for (int j = 0; j < up; ++j) {
        const double t = static_cast<double>(j) / p.segmentsUp;
        const double latitude = south + (north - south) * t;
        for (int i = 0; i < across; ++i) {
            const double s = static_cast<double>(i) / p.segmentsAcross;
            float point[3];
            spherePoint(west + (east - west) * s, latitude, point);
            p.positions.insert(p.positions.end(), point, point + 3);
            p.texCoords.push_back(static_cast<float>(s));
            p.texCoords.push_back(static_cast<float>(t));
        }
    }
    // Seen from the centre, each triangle runs clockwise in model
    // coordinates' x-z plane; no culling relies on it.
    for (int j = 0; j < p.segmentsUp; ++j)
        for (int i = 0; i < p.segmentsAcross; ++i) {
            const unsigned a = static_cast<unsigned>(j * across + i);
            const unsigned b = a + 1;
            const unsigned c = a + static_cast<unsigned>(across);
            const unsigned d = c + 1;
            p.indices.insert(p.indices.end(), {a, b, d, a, d, c});
        }
    // The patch's middle direction and the widest angle from it to any of
    // its points (its corners and edge midpoints bound it on the sphere,
    // with a margin for the curved edges between them).
    spherePoint((west + east) * 0.5, (south + north) * 0.5, p.centre);
    double radius = 0.0;
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i) {
            float q[3];
            spherePoint(west + (east - west) * i * 0.5, south + (north - south) * j * 0.5, q);
            radius = std::max(radius, angleBetween(p.centre, q));
        }
    p.radius = radius + 0.5 * std::max(east - west, north - south) / std::max(p.segmentsAcross, p.segmentsUp) +
               2.0 * kRadian;
    return p;
}

std::unique_ptr<SpherePanorama> SpherePanorama::fromGrid(Panorama& grid) {
    auto sphere = std::make_unique<SpherePanorama>(grid.tileSize, grid.borderMode, grid.filter, grid.shape.extent);
    // Finer textures the grid was shown with go; the supply goes on
    // supplying the sphere.
    sphere->adoptGrid(grid);
    sphere->layPatches();
    return sphere;
}

void SpherePanorama::setGeometry(const GridGeometry& grid) {
    Panorama::setGeometry(grid);
    layPatches();
}

void SpherePanorama::layPatches() {
    patches_.clear();
    if (pageColumns < 1 || pageRows < 1) return;
    // Picture coordinates in units of its height: x over [0, width], y over
    // [0, 1] from the bottom; tiles are tileHeight square but for the last
    // column and the top row.
    const double lonPerUnit = extent_.longitudeSpan * kRadian / static_cast<double>(width);
    const double latPerUnit = extent_.latitudeSpan * kRadian;
    const double left = extent_.left * kRadian;
    const double bottom = (90.0 - extent_.top - extent_.latitudeSpan) * kRadian;
    // A patch per texture: per tile, or per page where small cells share
    // pages (square blocks of square cells, pageHeight a side).
    patches_.reserve(static_cast<size_t>(pageColumns) * static_cast<size_t>(pageRows));
    for (int row = 0; row < pageRows; ++row) {
        const double y0 = row * static_cast<double>(pageHeight);
        const double y1 = row == pageRows - 1 ? 1.0 : y0 + pageHeight;
        for (int column = 0; column < pageColumns; ++column) {
            const double x0 = column * static_cast<double>(pageHeight);
            const double x1 = column == pageColumns - 1 ? static_cast<double>(width) : x0 + pageHeight;
            patches_.push_back(makePatch(left + x0 * lonPerUnit, left + x1 * lonPerUnit, bottom + y0 * latPerUnit,
                                         bottom + y1 * latPerUnit));
        }
    }
}

void SpherePanorama::drawAll() { drawTiles(nullptr); }

void SpherePanorama::drawVisible(const ViewCone& view) { drawTiles(&view); }

void SpherePanorama::sharpenTowardThePoles() {
    levelsBiased_ = true;
    // Toward the poles a tile is squeezed across, by 1 / cos(latitude), and
    // a level chosen for the squeeze would blur it along the meridians too,
    // by whole degrees on the pole's tiles. Each tile's levels are chosen
    // finer by the squeeze at its middle latitude (at most 16 times), so the
    // level follows the direction that is not squeezed; anisotropic
    // filtering would do it better but costs a software renderer three
    // quarters of its frame rate.
    if (filter != GL_LINEAR) return;
    for (size_t i = 0; i < tiles.size() && i < patches_.size(); ++i) {
        const float bias = levelBias(i);
        if (bias == 0.0f || !tiles[i]) continue;
        glBindTexture(GL_TEXTURE_2D, tiles[i]->textureId());
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, bias);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

float SpherePanorama::levelBias(size_t index) const {
    if (filter != GL_LINEAR || index >= patches_.size()) return 0.0f;
    const double middle = (patches_[index].south + patches_[index].north) * 0.5;
    const double squeeze = std::cos(middle);
    const float bias = static_cast<float>(std::max(std::log2(std::max(squeeze, 1.0 / 16.0)), -4.0));
    return bias > -0.05f ? 0.0f : bias;
}

void SpherePanorama::drawTiles(const ViewCone* view) {
    if (!hasGrid()) return;
    if (!levelsBiased_) sharpenTowardThePoles();
    // Coordinates interpolated along the patches' chords hold to the sphere
    // as seen from its centre; from an eye moved toward the sphere the
    // chords near it are seen so close that they depart by more than a
    // tenth of a degree, where the program, casting its rays from the eye,
    // stays exact.
    const bool eyeMoved = view && (view->eye[0] != 0.0f || view->eye[1] != 0.0f || view->eye[2] != 0.0f);
    mapping_ = (requested_ == Mapping::PerPixel || eyeMoved) && program_.ready() ? Mapping::PerPixel
                                                                                  : Mapping::PerVertex;
    const ScopedTextureEnvMode envMode(tileEnvMode());
    static const float kCentre[3] = {0.0f, 0.0f, 0.0f};
    const bool perPixel = mapping_ == Mapping::PerPixel;
    if (perPixel) program_.use(view ? view->eye : kCentre);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (!perPixel) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (size_t i = 0; i < patches_.size(); ++i) {
        const Patch& p = patches_[i];
        if (view && angleBetween(p.centre, view->axis) > p.radius + view->halfAngle) continue;
        Tile* tile = tileShown(i);
        // An open grid's cell whose tile is still to come.
        if (!tile) continue;
        tile->bind();
        tile->applyTextureMatrix();
        if (perPixel) program_.setTile((p.west + p.east) * 0.5, (p.east - p.west) * 0.5, p.east - p.west, p.south,
                                       p.north - p.south);
        glVertexPointer(3, GL_FLOAT, 0, p.positions.data());
        if (!perPixel) glTexCoordPointer(2, GL_FLOAT, 0, p.texCoords.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(p.indices.size()), GL_UNSIGNED_INT, p.indices.data());
        tile->unbind();
    }
    if (!perPixel) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (perPixel) SphereProgram::stop();
}

void SpherePanorama::drawGrid() {
    if (!hasGrid()) return;
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 0.0f, 0.0f);
    // Each patch's outline, along its own vertices: neighbours share their
    // edges, so every boundary is drawn where both tiles meet.
    for (const Patch& p : patches_) {
        const int across = p.segmentsAcross + 1;
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < across; ++i) glVertex3fv(&p.positions[static_cast<size_t>(i) * 3]);
        for (int j = 1; j <= p.segmentsUp; ++j)
            glVertex3fv(&p.positions[static_cast<size_t>(j * across + across - 1) * 3]);
        for (int i = across - 2; i >= 0; --i)
            glVertex3fv(&p.positions[static_cast<size_t>(p.segmentsUp * across + i) * 3]);
        for (int j = p.segmentsUp - 1; j > 0; --j) glVertex3fv(&p.positions[static_cast<size_t>(j * across) * 3]);
        glEnd();
    }
    glEnable(GL_TEXTURE_2D);
}
