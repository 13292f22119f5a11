#include "load/panorama_load.h"

#include <GL/gl.h>

#include <chrono>
#include <utility>

#include "diag/message_output.h"
#include "stream/texture_streamer.h"
#include "tiles/texture_caps.h"
#include "tiles/tile_page.h"
#include "viewer/tile_source_factory.h"

namespace {

double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

PanoramaLoad::PanoramaLoad(const char* name, std::unique_ptr<ZylinderPanorama> panorama)
    : name_(name ? name : ""), panorama_(std::move(panorama)) {
    std::unique_ptr<TileSource> tiles = tilesFor(name != nullptr);
    // The worker opens the picture and chooses its reader by content, then
    // name, so that a slow source (a pipe, a network file) never holds up
    // the GL thread.
    if (tiles)
        worker_ = std::make_unique<DecodeWorker>(name_, std::move(tiles), panorama_->tileSize, levelCaps(),
                                                 streamSettings());
}

PanoramaLoad::PanoramaLoad(const char* name, std::unique_ptr<ImageReader> reader,
                           std::unique_ptr<DataSource> source, std::unique_ptr<ZylinderPanorama> panorama)
    : name_(name ? name : ""), panorama_(std::move(panorama)) {
    start(std::move(reader), std::move(source));
}

PanoramaLoad::~PanoramaLoad() {
    // The worker first: it may still be cutting from its picture.
    worker_.reset();
}

const TextureCaps* PanoramaLoad::levelCaps() {
    // Only a filtered panorama's tiles have levels (Panorama::placeTile).
    if (panorama_->filter != GL_LINEAR) return nullptr;
    // Asked here, on the GL thread: the worker must not ask GL.
    driverCaps_ = textureCaps();
    return &driverCaps_;
}

std::unique_ptr<TileSource> PanoramaLoad::tilesFor(bool canRead) {
    std::unique_ptr<TileSource> tiles = panorama_ ? makeTileSource(panorama_->borderMode) : nullptr;
    if (!tiles || !canRead) {
        if (panorama_ && !tiles)
            debugOutput('f', "PanoramaLoad: no tiles for border mode %d\n", panorama_->borderMode);
        failWith(LoadFailure::Unreadable);
        return nullptr;
    }
    tileMaker_ = makeTileSource(panorama_->borderMode);
    return tiles;
}

void PanoramaLoad::start(std::unique_ptr<ImageReader> reader, std::unique_ptr<DataSource> source) {
    std::unique_ptr<TileSource> tiles = tilesFor(reader && source);
    if (!tiles) return;
    worker_ = std::make_unique<DecodeWorker>(std::move(reader), std::move(source), std::move(tiles),
                                             panorama_->tileSize, levelCaps(), streamSettings());
}

StreamSettings PanoramaLoad::streamSettings() const {
    StreamSettings settings;
    // Streamed textures are cut at a power-of-two pitch plus their ring,
    // which only a driver that takes textures of any side keeps as they
    // are; a tile small enough to share a page stays in the whole picture's
    // way (cellsPerPageSide).
    settings.possible = panorama_ && panorama_->textureBudget > 0 && textureCaps().nonPowerOfTwo &&
                        cellsPerPageSide(panorama_->tileSize) == 1;
    if (!panorama_) return settings;
    settings.textureBudget = panorama_->textureBudget;
    settings.storeBudget = panorama_->storeBudget;
    settings.ring = panorama_->borderMode == 0 ? 0 : 1;
    return settings;
}

void PanoramaLoad::failWith(LoadFailure why) {
    state_ = State::Failed;
    failure_ = why;
    if (worker_) worker_->requestStop();
}

PanoramaLoad::State PanoramaLoad::advance(double budgetMs) {
    if (state_ != State::Loading) return state_;
    const auto begin = std::chrono::steady_clock::now();
    decoded_ = worker_->progress();
    if (decoded_.started && !gridBegun_) {
        // Streamed cells lie on their blocks already, and their textures
        // must keep the sizes the budget counts.
        if (decoded_.streamed) panorama_->alignTileLevels = false;
        if (!panorama_->beginGrid(decoded_.grid)) {
            failWith(LoadFailure::Unreadable);
            return state_;
        }
        gridBegun_ = true;
        tilesTotal_ = panorama_->columns * panorama_->rows;
        if (showEarly_ && decoded_.streamed) openForShowing();
    }
    while (gridBegun_) {
        std::unique_ptr<CutRow> row = worker_->takeRow();
        if (!row) break;
        int column = 0;
        for (size_t i = 0; i < row->cells.size(); ++i) {
            std::unique_ptr<Image>& cell = row->cells[i];
            if (i < row->columns.size()) column = row->columns[i];
            const Image* pixels = cell.get();
            std::unique_ptr<Tile> tile = tileMaker_->tileFromCell(std::move(cell));
            if (!tile) {
                failWith(LoadFailure::OutOfMemory);
                return state_;
            }
            // The levels made ahead are those of the cell: they serve only
            // when the tile kept the cell itself as its copy.
            std::vector<std::unique_ptr<Image>>& levels = row->levels[i];
            if (!levels.empty() && tile->image() == pixels) tile->adoptMipmapLevels(std::move(levels));
            if (!built().placeTile(column++, row->row, std::move(tile), row->level)) {
                failWith(LoadFailure::OutOfMemory);
                return state_;
            }
            ++tilesPlaced_;
        }
        if (elapsedMs(begin) >= budgetMs) return state_;
    }
    // The progress was read before the queue was emptied: once it says the
    // worker had ended, every row it cut has been taken.
    if (!decoded_.finished) return state_;
    if (decoded_.failure != LoadFailure::NoFailure || !gridBegun_ || tilesPlaced_ != tilesTotal_) {
        failWith(decoded_.failure == LoadFailure::NoFailure ? LoadFailure::Unreadable : decoded_.failure);
        return state_;
    }
    if (!(built().gridOpen() ? finishShownGrid() : panorama_->finishGrid(decoded_.grid, decoded_.xmp))) {
        failWith(LoadFailure::Unreadable);
        return state_;
    }
    if (decoded_.streamed) {
        std::unique_ptr<TileStore> store = worker_->takeStore();
        if (!store) {
            failWith(LoadFailure::Unreadable);
            return state_;
        }
        built().setTextureSupply(std::make_unique<TextureStreamer>(
            decoded_.grid, built().borderMode, std::move(store), decoded_.coarse, built().textureBudget));
    }
    worker_.reset();
    state_ = State::Loaded;
    return state_;
}

void PanoramaLoad::waitForWork(int ms) {
    if (state_ == State::Loading && worker_) worker_->waitForWork(ms);
}

PanoramaLoad::State PanoramaLoad::finish() {
    while (advance(1e9) == State::Loading) waitForWork(100);
    return state_;
}

void PanoramaLoad::cancel() {
    if (state_ == State::Loading) failWith(LoadFailure::Unreadable);
}

float PanoramaLoad::progress() const {
    if (state_ == State::Loaded) return 1.0f;
    const float rows = decoded_.pictureRows > 0
                           ? static_cast<float>(decoded_.rowsDecoded) / static_cast<float>(decoded_.pictureRows)
                           : 0.0f;
    const float tiles = tilesTotal_ > 0 ? static_cast<float>(tilesPlaced_) / static_cast<float>(tilesTotal_) : 0.0f;
    return 0.5f * rows + 0.5f * tiles;
}

ReadFailure PanoramaLoad::readFailure() const {
    switch (failure_) {
        case LoadFailure::Unreadable: return decoded_.readFailure;
        // As a reader says it when the picture itself cannot be had.
        case LoadFailure::OutOfMemory: {
            ReadFailure failure;
            recordOutOfMemory(&failure, static_cast<unsigned>(decoded_.pictureColumns),
                              static_cast<unsigned>(decoded_.pictureRows));
            return failure;
        }
        case LoadFailure::NoFailure: break;
    }
    return ReadFailure{};
}

std::unique_ptr<ZylinderPanorama> PanoramaLoad::takePanorama() {
    if (state_ != State::Loaded) return nullptr;
    return std::move(panorama_);
}

std::unique_ptr<SpherePanorama> PanoramaLoad::takeSphere() {
    if (state_ != State::Loaded) return nullptr;
    return std::move(sphere_);
}

Panorama* PanoramaLoad::shownWhileLoading() const {
    if (state_ != State::Loading) return nullptr;
    if (sphere_) return sphere_.get();
    return panorama_ && panorama_->gridOpen() ? panorama_.get() : nullptr;
}

Panorama& PanoramaLoad::built() {
    if (sphere_) return *sphere_;
    return *panorama_;
}

void PanoramaLoad::openForShowing() {
    // The metadata so far: readers that take rows one by one give it
    // before the first row when the file has it there.
    if (!panorama_->openGrid(decoded_.grid, decoded_.xmp)) return;
    openedXmp_ = decoded_.xmp;
    if (panorama_->shape.surface == Surface::Sphere) {
        sphere_ = SpherePanorama::fromGrid(*panorama_);
        panorama_.reset();
    }
}

bool PanoramaLoad::finishShownGrid() {
    if (!built().finishGrid(decoded_.grid, decoded_.xmp)) return false;
    // Metadata read after the pixels may move the picture to the other
    // surface, or elsewhere on the sphere, than it was shown on: it is laid
    // anew as what it turned out to be.
    if (decoded_.xmp == openedXmp_) return true;
    std::unique_ptr<Panorama> was = sphere_ ? std::unique_ptr<Panorama>(std::move(sphere_)) : std::move(panorama_);
    if (was->shape.surface == Surface::Sphere) {
        sphere_ = SpherePanorama::fromGrid(*was);
    } else {
        panorama_ = std::make_unique<ZylinderPanorama>(was->tileSize, was->borderMode, was->filter);
        panorama_->adoptGrid(*was);
        panorama_->setGeometry(decoded_.grid);
    }
    return true;
}
