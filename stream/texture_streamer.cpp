#include "stream/texture_streamer.h"

#include <GL/gl.h>

#include <chrono>
#include <new>
#include <utility>

#include "diag/message_output.h"
#include "tiles/texture_caps.h"
#include "viewer/tile_source_factory.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

size_t indexOf(const GridGeometry& grid, int column, int row) {
    return static_cast<size_t>(row) * static_cast<size_t>(grid.columns) + static_cast<size_t>(column);
}

}  // namespace

TextureStreamer::TextureStreamer(const GridGeometry& grid, int borderMode, std::unique_ptr<TileStore> store,
                                 const CoarseLevel& coarse, std::uint64_t budget)
    : grid_(grid),
      store_(std::move(store)),
      coarse_(coarse),
      budget_(budget),
      bytes_(streamedTileBytes(borderMode == 0 ? 0 : 1)),
      plan_(grid, coarse, bytes_),
      tileMaker_(makeTileSource(borderMode)),
      finer_(static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows)) {}

void TextureStreamer::release(Panorama& panorama) {
    for (size_t i = 0; i < finer_.size(); ++i) {
        if (!finer_[i]) continue;
        panorama.showTile(i, nullptr);
        finer_[i].reset();
    }
    // Every tile is drawn from its coarse texture again: the plan starts
    // over, and the panorama asked next may be another (a grid that became
    // a sphere).
    plan_ = ResidencyPlan(grid_, coarse_, bytes_);
    forgetView();
}

void TextureStreamer::forgetView() {
    surfaceOf_ = nullptr;
    surface_ = PictureSurface();
    chosenValid_ = false;
    chosen_.clear();
}

std::string TextureStreamer::storeFile() const { return store_->inMemory() ? std::string() : store_->location(); }

bool TextureStreamer::update(Panorama& panorama, const Camera& camera, unsigned width, unsigned height) {
    // Called once a frame: the time since the last call is a frame's,
    // uploads included.
    const double now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (lastFrameStartMs_ >= 0.0) pace_.frame(now - lastFrameStartMs_, lastUploadMs_, lastUploadBytes_);
    lastFrameStartMs_ = now;
    ViewWindow view;
    view.heading = camera.pose().heading;
    view.pitch = camera.pose().pitch;
    view.lens = camera.lens();
    view.width = static_cast<int>(width);
    view.height = static_cast<int>(height);
    const std::uint64_t bytesBefore = uploadedBytes_;
    const bool more = update(panorama, view, pace_.allowance());
    lastUploadMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count() - now;
    lastUploadBytes_ = uploadedBytes_ - bytesBefore;
    return more;
}

bool TextureStreamer::refreshSurface(const Panorama& panorama) {
    const double arc = static_cast<double>(panorama.coverage) * kPi / 180.0;
    if (surfaceOf_ == &panorama && surface_.surface == panorama.shape.surface && surface_.arc == arc &&
        surface_.extent == panorama.shape.extent)
        return false;
    surfaceOf_ = &panorama;
    surface_ = PictureSurface();
    surface_.surface = panorama.shape.surface;
    surface_.arc = arc;
    surface_.extent = panorama.shape.extent;
    // The sphere chooses finer levels toward the poles; the textures made
    // here take the same bias, and the choice of their level must see it.
    bool biased = false;
    std::vector<double> bias(static_cast<size_t>(grid_.rows), 0.0);
    for (int row = 0; row < grid_.rows; ++row) {
        bias[static_cast<size_t>(row)] = panorama.levelBias(indexOf(grid_, 0, row));
        biased = biased || bias[static_cast<size_t>(row)] != 0.0;
    }
    if (biased) surface_.rowLevelBias = std::move(bias);
    ++surfacesMade_;
    return true;
}

bool TextureStreamer::update(Panorama& panorama, const ViewWindow& view, std::uint64_t allowance) {
    if (panorama.tiles.size() != finer_.size()) return false;
    const bool surfaceMade = refreshSurface(panorama);
    if (surfaceMade || !chosenValid_ || !(view == chosenFor_)) {
        const std::uint64_t besideCoarse = budget_ > coarse_.bytes ? budget_ - coarse_.bytes : 0;
        chosen_ = fitToBudget(tilesForView(view, surface_, grid_), grid_, besideCoarse, coarse_.level, bytes_).tiles;
        chosenFor_ = view;
        chosenValid_ = true;
        ++levelChoices_;
    } else if (!plan_.morePending()) {
        // The same view with every texture it needs resident, or none that
        // can be, plans nothing.
        return false;
    }
    // Uploads left for later, and those reported done, move on every frame.
    const FramePlan frame = plan_.plan(chosen_, budget_, allowance);
    for (const TileRelease& release : frame.releases) {
        const size_t i = indexOf(grid_, release.column, release.row);
        panorama.showTile(i, nullptr);
        finer_[i].reset();
        ++releases_;
    }
    for (const TileUpload& upload : frame.uploads) {
        const size_t i = indexOf(grid_, upload.column, upload.row);
        std::unique_ptr<Tile> texture = makeTexture(panorama, upload.column, upload.row, upload.level);
        if (!texture) {
            plan_.uploadFailed(upload.column, upload.row);
            continue;
        }
        panorama.showTile(i, texture.get());
        finer_[i] = std::move(texture);
        plan_.uploaded(upload.column, upload.row);
        ++uploads_;
        uploadedBytes_ += upload.bytes;
    }
    return plan_.morePending();
}

std::unique_ptr<Tile> TextureStreamer::makeTexture(const Panorama& panorama, int column, int row, int level) {
    if (!tileMaker_) return nullptr;
    const TileRead read = store_->read(column, row, level, buffer_);
    if (read.status != TileReadStatus::Read || !read.image) {
        if (read.status == TileReadStatus::Failed)
            debugOutput('t', "TextureStreamer: tile %d,%d level %d: %s\n", column, row, level, read.failure.c_str());
        return nullptr;
    }
    // The tile takes its cell over; the store keeps its own.
    std::unique_ptr<Image> cell(new (std::nothrow) Image(*read.image));
    if (!cell || !cell->valid()) return nullptr;
    std::unique_ptr<Tile> tile = tileMaker_->tileFromCell(std::move(cell));
    if (!tile) return nullptr;
    const GLint envMode = tile->components() == 1 ? GL_REPLACE : GL_DECAL;
    const bool filtered = panorama.filter == GL_LINEAR;
    // The cells of a power-of-two pitch start on the blocks of their
    // level's picture already, ring aside: laid out again they would take
    // more texels than the budget counts.
    tile->download(envMode, filtered ? mipmapFilterFor(textureCaps()) : panorama.filter, GL_CLAMP);
    tile->discard();
    if (tile->textureId() == 0) return nullptr;
    const float bias = panorama.levelBias(indexOf(grid_, column, row));
    if (bias != 0.0f) {
        glBindTexture(GL_TEXTURE_2D, tile->textureId());
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, bias);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return tile;
}
