#pragma once
// The CPU half of a streamed tile's upload, done ahead on a worker thread:
// the tile's level read from the store, copied into a cell of its own and
// given its mipmap levels, so that when the GL thread comes to upload it,
// the upload is all it does. Reading a tile at full resolution from a file
// and making its levels takes the GL thread longer than the upload itself
// on a software renderer, and every millisecond there is one a frame waits.
// The GL thread says which tiles it will want next (the view's tiles still
// waiting for their level, most urgent first) and takes each one prepared
// when its turn comes, or does the work itself when the worker has not got
// there yet. The worker never calls GL; it is started by the constructor and
// joined by the destructor.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "image/image.h"
#include "stream/tile_store.h"
#include "tiles/texture_caps.h"
#include "tiles/tile_source.h"

// One tile's level, ready for its upload.
struct PreparedTile {
    int column = 0;
    int row = 0;
    int level = 0;
    std::unique_ptr<Image> cell;                  // the tile's own copy of the store's cell
    std::vector<std::unique_ptr<Image>> levels;   // its mipmap levels; empty when none are wanted
};

// Which tile's level.
struct TileLevelKey {
    int column = 0;
    int row = 0;
    int level = 0;
    bool operator==(const TileLevelKey& other) const {
        return column == other.column && row == other.row && level == other.level;
    }
};

class UploadPreparer {
public:
    // Prepares tiles of `store` (which must outlive the preparer) as the
    // tiles of `source` (taken over) take them; with `levelCaps` (copied;
    // null for none) each also gets the mipmap levels a tile on a driver of
    // those capabilities uploads. Starts the worker.
    UploadPreparer(const TileStore& store, std::unique_ptr<TileSource> source, const TextureCaps* levelCaps);
    // Stops the worker and joins it.
    ~UploadPreparer();
    UploadPreparer(const UploadPreparer&) = delete;
    UploadPreparer& operator=(const UploadPreparer&) = delete;

    // Replaces the tiles to prepare with the first kAhead of `keys`, most
    // urgent first; prepared tiles no longer among them are dropped.
    void prepare(const std::vector<TileLevelKey>& keys);
    // The tile prepared for `key`, taken from the preparer; null when it is
    // not ready (not asked for, not reached yet, or the store could not
    // give it).
    std::unique_ptr<PreparedTile> take(const TileLevelKey& key);
    // Prepared tiles waiting to be taken, for the tests.
    size_t readyCount() const;

    // The most tiles asked for at a time: what a few frames upload, and a
    // bound on the memory the prepared tiles take.
    static constexpr size_t kAhead = 8;

private:
    void run();
    // The first key wanted, not ready and not being prepared; false when none.
    bool nextWork(TileLevelKey& key) const;
    bool isWanted(const TileLevelKey& key) const;
    std::unique_ptr<PreparedTile> prepareOne(const TileLevelKey& key);

    const TileStore& store_;
    const std::unique_ptr<TileSource> source_;
    const bool makeLevels_;
    TextureCaps caps_;
    TileBuffer buffer_;  // the worker's own, for reads from a store in a file

    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    std::vector<TileLevelKey> wanted_;
    std::vector<std::unique_ptr<PreparedTile>> ready_;
    bool busy_ = false;
    TileLevelKey working_;
    bool stop_ = false;
    std::thread worker_;  // last: started once everything above is made
};
