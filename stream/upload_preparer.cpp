/*
 * Moves a tile's CPU work off the GL thread onto one worker that shares a key list and a ready
 * list with it under one mutex. prepare() replaces the wanted keys and wakes the worker. The
 * worker takes the first wanted key that is not yet ready, reads and copies it with the lock
 * released, then files it as ready. take() removes the key from the wanted list and hands over the
 * tile if it is ready, so a tile is only ever worked on by one thread.
 */
#include "stream/upload_preparer.h"

#include <algorithm>
#include <new>
#include <utility>

UploadPreparer::UploadPreparer(const TileStore& store, std::unique_ptr<TileSource> source,
                               const TextureCaps* levelCaps)
    : store_(store), source_(std::move(source)), makeLevels_(levelCaps != nullptr && source_ != nullptr) {
    if (levelCaps) caps_ = *levelCaps;
    // The thread starts only after caps_ is set, so the worker never sees it unset.
    worker_ = std::thread([this] { run(); });
}

UploadPreparer::~UploadPreparer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Setting stop_ under the lock means the worker's wait cannot check its predicate and then
        // sleep through this change.
        stop_ = true;
    }
    changed_.notify_all();
    // join waits for any prepareOne already running; the read is not cut short.
    worker_.join();
}

void UploadPreparer::prepare(const std::vector<TileLevelKey>& keys) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t count = std::min(keys.size(), kAhead);
        wanted_.assign(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count));
        // Dropping unwanted tiles here keeps ready_ within kAhead tiles.
        ready_.erase(std::remove_if(ready_.begin(), ready_.end(),
                                    [this](const std::unique_ptr<PreparedTile>& tile) {
                                        return !isWanted(TileLevelKey{tile->column, tile->row, tile->level});
                                    }),
                     ready_.end());
    }
    changed_.notify_all();
}

std::unique_ptr<PreparedTile> UploadPreparer::take(const TileLevelKey& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken or not, the tile is the GL thread's now: the worker leaves it.
    wanted_.erase(std::remove(wanted_.begin(), wanted_.end(), key), wanted_.end());
    for (auto it = ready_.begin(); it != ready_.end(); ++it) {
        if (TileLevelKey{(*it)->column, (*it)->row, (*it)->level} == key) {
            std::unique_ptr<PreparedTile> tile = std::move(*it);
            ready_.erase(it);
            return tile;
        }
    }
    return nullptr;
}

size_t UploadPreparer::readyCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ready_.size();
}

bool UploadPreparer::isWanted(const TileLevelKey& key) const {
    return std::find(wanted_.begin(), wanted_.end(), key) != wanted_.end();
}

bool UploadPreparer::nextWork(TileLevelKey& key) const {
    for (const TileLevelKey& wanted : wanted_) {
        if (busy_ && working_ == wanted) continue;
        const bool ready = std::any_of(ready_.begin(), ready_.end(), [&wanted](const std::unique_ptr<PreparedTile>& t) {
            return TileLevelKey{t->column, t->row, t->level} == wanted;
        });
        if (ready) continue;
        key = wanted;
        return true;
    }
    return false;
}

void UploadPreparer::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        TileLevelKey key;
        // The predicate runs with the lock held and is checked again after spurious wakeups.
        changed_.wait(lock, [&] { return stop_ || nextWork(key); });
        if (stop_) return;
        busy_ = true;
        working_ = key;
        // The lock is released during the read, so prepare() and take() on the GL thread never
        // wait for file work.
        lock.unlock();
        std::unique_ptr<PreparedTile> tile = prepareOne(key);
        lock.lock();
        busy_ = false;
        // If take() or prepare() removed the key meanwhile, the tile is discarded when it goes out
        // of scope.
        if (!isWanted(key)) continue;
        if (tile)
            ready_.push_back(std::move(tile));
        else
            // Not stored, unreadable or no memory: the GL thread meets the
            // same when it makes the tile itself, and reports it.
            wanted_.erase(std::remove(wanted_.begin(), wanted_.end(), key), wanted_.end());
    }
}

std::unique_ptr<PreparedTile> UploadPreparer::prepareOne(const TileLevelKey& key) {
    // buffer_ is touched only by the worker, so no lock is needed.
    const TileRead read = store_.read(key.column, key.row, key.level, buffer_);
    if (read.status != TileReadStatus::Read || !read.image) return nullptr;
    // On an allocation failure, nothrow new returns null, which is handled like a failed read.
    std::unique_ptr<PreparedTile> tile(new (std::nothrow) PreparedTile);
    if (!tile) return nullptr;
    tile->column = key.column;
    tile->row = key.row;
    tile->level = key.level;
    // The tile takes its cell over; the store keeps its own.
    tile->cell.reset(new (std::nothrow) Image(*read.image));
    if (!tile->cell || !tile->cell->valid()) return nullptr;
    if (makeLevels_) tile->levels = source_->cellMipmapLevels(*tile->cell, caps_);
    return tile;
}
