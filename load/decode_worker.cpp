#include "load/decode_worker.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

#include "diag/message_output.h"
#include "image/image_loading.h"
#include "load/pyramid_sink.h"
#include "stream/level_pyramid.h"
#include "stream/streamed_grid.h"

// Everything the worker threads use.
struct DecodeWorker::Shared final : PictureSink {
    Shared(std::unique_ptr<ImageReader> r, std::unique_ptr<DataSource> s, std::string n, std::unique_ptr<TileSource> t,
           int edge, const TextureCaps* caps, const StreamSettings& streaming)
        : reader(std::move(r)),
          source(std::move(s)),
          name(std::move(n)),
          tiles(std::move(t)),
          tileEdge(edge),
          makeLevels(caps != nullptr),
          levelCaps(caps ? *caps : TextureCaps{}),
          stream(streaming) {}

    // A picture kept as levels: the reader's rows go to the pyramid (by row
    // where the reader can), every tile's coarse cell to the GL thread and
    // every finer cell to the tile store.
    bool takesRows(int width, int height, int components) const override {
        return loadsStreamed(stream, tileEdge, width, height, components);
    }
    bool startRows(int width, int height, int components) override;
    unsigned char* nextRow() override { return pyramid ? pyramid->nextRow() : nullptr; }
    bool rowWritten() override;
    // Published at once: a load shown while it loads lays the picture on
    // the surface its metadata says before the rows come.
    void pictureXmp(std::string packet) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            progress.xmp = packet;
        }
        if (pyramid) pyramid->pictureXmp(std::move(packet));
    }
    // Sets up the store and the pyramid for a streamed picture; false (and
    // the failure set) when the store cannot be had.
    bool startStream(int width, int height, int components);
    // Where a streamed load's cell goes: the store, or the GL thread.
    bool takeCell(PyramidCell cell);
    // Counts rows decoded by a streamed load.
    void countRow();
    // Ends a streamed load that cannot go on: no store, no level that fits.
    void failStream(const std::string& reason);

    // The decoding thread's body: reads the picture; the rows it makes
    // final go to the cutting thread, started once the picture's sizes are
    // known.
    void run();
    // The cutting thread's body: cuts every tile row whose cells and rings
    // are final, until the decoding has ended and everything is cut, or a
    // stop.
    void cutUntilDone();

    // The picture is allocated here and kept by the worker, whatever the
    // reader does, until the cutting thread has ended; a second call (no
    // reader makes one) gets nothing.
    Image* startPicture(int width, int height, int components) override;
    void rowsReady(int firstRow, int count) override;
    bool stopRequested() override { return stop.load(std::memory_order_relaxed); }
    // Makes both threads stop at their next row.
    void stopAll();

    // Sizes the grid to the picture and starts the cutting thread; false
    // (and the failure set) when no grid fits it.
    bool start(Image& image);
    // Tells the cutting thread how far the final rows reach.
    void publishReady();
    // Cuts every tile row whose cells and rings lie within the final rows
    // [top, height) and [0, bottom), from the top down, or from the bottom
    // up for a reader that delivers that way.
    void cutReadyRows(int top, int bottom);
    // The cells of tile row `row`; null (and the failure set) when one
    // cannot be had.
    std::unique_ptr<CutRow> cutRow(int row);
    void fail(LoadFailure why);

    const std::unique_ptr<ImageReader> reader;
    const std::unique_ptr<DataSource> source;
    const std::string name;  // read by name when there is no reader
    const std::unique_ptr<TileSource> tiles;
    const int tileEdge;
    const bool makeLevels;        // each cell's mipmap levels are made here too
    const TextureCaps levelCaps;  // the driver's, as the GL thread saw them
    const StreamSettings stream;
    std::atomic<bool> stop{false};

    // A streamed load's: the decoding thread's until the end, then the GL
    // thread's (takeStore).
    std::unique_ptr<PyramidSink> pyramid;
    std::unique_ptr<TileStore> store;
    GridGeometry streamGrid;
    int coarse = 0;            // the level of the tiles' own textures
    std::string storeFailure;  // why a cell could not be kept

    // The decoding thread's own bookkeeping.
    std::unique_ptr<Image> picture;  // lent to the reader; freed after the cutting thread has ended
    bool gridStarted = false;
    std::vector<bool> rowReady;
    int topReady = 0;     // every picture row from here up is final
    int bottomReady = 0;  // every picture row below this is final
    std::thread cutter;   // runs cutUntilDone; joined by the decoding thread

    // The cutting thread's own bookkeeping; read by the decoding thread once
    // it has joined it.
    int nextTop = 0;      // highest tile row not yet cut
    int nextBottom = 0;   // lowest tile row not yet cut
    double cutMs = 0.0;   // time spent in cutRow

    // Shared between the threads, under `lock`.
    mutable std::mutex lock;
    std::condition_variable changed;
    int sharedTop = 0;          // topReady as last published
    int sharedBottom = 0;       // bottomReady as last published
    bool decodeEnded = false;   // no row will become final any more
    DecodeProgress progress;
    std::deque<std::unique_ptr<CutRow>> cut;
};

void DecodeWorker::Shared::run() {
    const auto begin = std::chrono::steady_clock::now();
    ReadFailure why;
    if (source) source->watchStop([this] { return stopRequested(); });
    bool read = reader ? reader->readInto(*source, *this, &why) : readImageInto(name.c_str(), *this, &why);
    // A stop asked for after the reader's last look at it (bands all
    // decoded, the last row read) ends the load as stopped all the same.
    if (read && stopRequested()) {
        read = false;
        recordReadFailure(&why, ReadFailureKind::Stopped, kStopped);
    }
    // A picture given up: the cutting thread stops at its next cell.
    if (!read) stopAll();
    if (pyramid) {
        // Every cell of a streamed picture is cut as its rows come; a
        // whole picture's last rows go through the pyramid now.
        const bool complete = read && !stopRequested() && pyramid->finish();
        if (!complete && !storeFailure.empty()) {
            why = ReadFailure{};
            recordReadFailure(&why, ReadFailureKind::TooLarge, storeFailure);
        } else if (read && !complete && why.kind == ReadFailureKind::Nothing) {
            recordOutOfMemory(&why, static_cast<unsigned>(pyramid->width()), static_cast<unsigned>(pyramid->height()));
        }
        std::string xmp = pyramid->xmp();
        pyramid.reset();
        if (!complete) store.reset();
        std::lock_guard<std::mutex> guard(lock);
        // A packet given before the rows (pictureXmp) is there already.
        if (!xmp.empty()) progress.xmp = std::move(xmp);
        if (!complete && progress.failure == LoadFailure::NoFailure) {
            progress.failure = why.kind == ReadFailureKind::OutOfMemory ? LoadFailure::OutOfMemory : LoadFailure::Unreadable;
            progress.readFailure = std::move(why);
        }
        progress.workerMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        progress.finished = true;
        changed.notify_all();
        return;
    }
    // A reader that did not tell of every row still wrote them all: cut
    // what is left.
    if (read && gridStarted && !stopRequested()) {
        topReady = 0;
        bottomReady = picture->height;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        sharedTop = topReady;
        sharedBottom = bottomReady;
        decodeEnded = true;
        changed.notify_all();
    }
    if (cutter.joinable()) cutter.join();
    const bool complete = read && gridStarted && nextTop < nextBottom && !stopRequested();
    // Metadata may follow the pixels: only the whole picture has all of it.
    std::string xmp = picture ? std::move(picture->xmp) : std::string();
    // The cells are cut: the picture is not needed any more.
    tiles->releaseImage();
    picture.reset();
    std::lock_guard<std::mutex> guard(lock);
    progress.xmp = std::move(xmp);
    if (!complete && progress.failure == LoadFailure::NoFailure) {
        progress.failure = LoadFailure::Unreadable;
        progress.readFailure = std::move(why);
    }
    progress.workerMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    progress.cutMs = cutMs;
    progress.finished = true;
    changed.notify_all();
}

Image* DecodeWorker::Shared::startPicture(int width, int height, int components) {
    if (picture || pyramid) return nullptr;
    // A reader that cannot give rows one by one fills a whole picture all
    // the same, whose rows then go to the pyramid.
    if (loadsStreamed(stream, tileEdge, width, height, components))
        return startStream(width, height, components) ? pyramid->startPicture(width, height, components) : nullptr;
    picture.reset(new (std::nothrow) Image(width, height, components, 1));
    if (!picture || !picture->valid()) {
        picture.reset();
        return nullptr;
    }
    // Without a grid or a cutting thread the load has failed already, and
    // the reader stops at its next look.
    start(*picture);
    return picture.get();
}

bool DecodeWorker::Shared::start(Image& image) {
    tiles->borrowImage(image);
    tiles->setTileSize(tileEdge, tileEdge);
    if (tiles->columns() < 1 || tiles->rows() < 1) {
        fail(LoadFailure::Unreadable);
        return false;
    }
    rowReady.assign(static_cast<size_t>(image.height), false);
    topReady = image.height;
    bottomReady = 0;
    nextTop = tiles->rows() - 1;
    nextBottom = 0;
    gridStarted = true;
    {
        std::lock_guard<std::mutex> guard(lock);
        sharedTop = topReady;
        sharedBottom = bottomReady;
        progress.started = true;
        progress.pictureRows = image.height;
        progress.pictureColumns = image.width;
        progress.grid = tiles->geometry();
        changed.notify_all();
    }
    // Cutting takes about half as long as decoding: on a thread of its own
    // it overlaps the decoding instead of pausing it.
    try {
        cutter = std::thread([this] { cutUntilDone(); });
    } catch (const std::system_error&) {
        fail(LoadFailure::OutOfMemory);
        return false;
    }
    return true;
}

void DecodeWorker::Shared::rowsReady(int firstRow, int count) {
    if (pyramid) {
        pyramid->rowsReady(firstRow, count);
        std::lock_guard<std::mutex> guard(lock);
        progress.rowsDecoded += std::max(count, 0);
        return;
    }
    if (!gridStarted) return;
    const int height = static_cast<int>(rowReady.size());
    const int first = std::max(firstRow, 0);
    const int end = std::min(firstRow + std::max(count, 0), height);
    int fresh = 0;
    for (int y = first; y < end; ++y) {
        if (!rowReady[static_cast<size_t>(y)]) ++fresh;
        rowReady[static_cast<size_t>(y)] = true;
    }
    while (topReady > 0 && rowReady[static_cast<size_t>(topReady - 1)]) --topReady;
    while (bottomReady < height && rowReady[static_cast<size_t>(bottomReady)]) ++bottomReady;
    std::lock_guard<std::mutex> guard(lock);
    progress.rowsDecoded += fresh;
    if (sharedTop != topReady || sharedBottom != bottomReady) {
        sharedTop = topReady;
        sharedBottom = bottomReady;
        changed.notify_all();
    }
}

void DecodeWorker::Shared::cutUntilDone() {
    int top = 0;
    int bottom = 0;
    bool ended = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        top = sharedTop;
        bottom = sharedBottom;
    }
    for (;;) {
        cutReadyRows(top, bottom);
        if (ended || stopRequested() || nextBottom > nextTop) return;
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] {
            return decodeEnded || sharedTop != top || sharedBottom != bottom || stopRequested();
        });
        top = sharedTop;
        bottom = sharedBottom;
        ended = decodeEnded;
    }
}

void DecodeWorker::Shared::cutReadyRows(int top, int bottom) {
    const int ring = tiles->ring();
    const int height = tiles->imageHeight();
    while (nextBottom <= nextTop && !stopRequested()) {
        // A tile row reads its cells' rows and the ring's beyond them.
        const int upper = nextTop;
        const int lower = nextBottom;
        if (top <= std::max(tiles->tileY(upper) - ring, 0)) {
            std::unique_ptr<CutRow> row = cutRow(upper);
            if (!row) return;
            --nextTop;
            // The rows left to cut reach up to their ring above this row.
            tiles->releaseRowsAbove(tiles->tileY(upper) + ring);
            std::lock_guard<std::mutex> guard(lock);
            cut.push_back(std::move(row));
            changed.notify_all();
        } else if (bottom >= std::min(tiles->tileY(lower) + tiles->rowHeight(lower) + ring, height)) {
            std::unique_ptr<CutRow> row = cutRow(lower);
            if (!row) return;
            ++nextBottom;
            if (nextBottom <= nextTop) tiles->releaseRowsBelow(tiles->tileY(nextBottom) - ring);
            std::lock_guard<std::mutex> guard(lock);
            cut.push_back(std::move(row));
            changed.notify_all();
        } else {
            return;
        }
    }
}

std::unique_ptr<CutRow> DecodeWorker::Shared::cutRow(int row) {
    const auto begin = std::chrono::steady_clock::now();
    struct Timer {
        std::chrono::steady_clock::time_point begin;
        double& total;
        ~Timer() { total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count(); }
    } timer{begin, cutMs};
    auto made = std::make_unique<CutRow>();
    made->row = row;
    made->cells.reserve(static_cast<size_t>(tiles->columns()));
    made->levels.resize(static_cast<size_t>(tiles->columns()));
    for (int column = 0; column < tiles->columns(); ++column) {
        if (stopRequested()) return nullptr;
        std::unique_ptr<Image> cell = tiles->cutCell(column, row);
        if (!cell) {
            fail(LoadFailure::Unreadable);
            return nullptr;
        }
        if (!cell->valid()) {
            fail(LoadFailure::OutOfMemory);
            return nullptr;
        }
        // The levels are the GL thread's longest CPU work per tile after
        // the upload: made here, they overlap the decoding.
        if (makeLevels) made->levels[static_cast<size_t>(column)] = tiles->cellMipmapLevels(*cell, levelCaps);
        made->cells.push_back(std::move(cell));
    }
    return made;
}

bool DecodeWorker::Shared::startRows(int width, int height, int components) {
    if (picture || pyramid || !startStream(width, height, components)) return false;
    return pyramid->startRows(width, height, components);
}

bool DecodeWorker::Shared::rowWritten() {
    if (!pyramid || !pyramid->rowWritten()) return false;
    countRow();
    return true;
}

void DecodeWorker::Shared::countRow() {
    std::lock_guard<std::mutex> guard(lock);
    ++progress.rowsDecoded;
}

bool DecodeWorker::Shared::startStream(int width, int height, int components) {
    const int pitch = streamedPitch(tileEdge);
    streamGrid = streamedGrid(width, height, pitch);
    const std::optional<CoarseLevel> level =
        coarseLevel(streamGrid, stream.textureBudget, streamedTileBytes(stream.ring));
    if (streamGrid.columns < 1 || !level) {
        failStream("The picture is too large for the texture budget: not even its coarsest level fits.");
        return false;
    }
    coarse = level->level;
    TileStoreSettings settings;
    settings.columns = streamGrid.columns;
    settings.rows = streamGrid.rows;
    settings.levels = coarse + 1;
    settings.estimatedBytes = streamedStoreBytes(streamGrid, stream.ring, coarse);
    settings.memoryBudget = stream.storeBudget;
    std::string why;
    store = TileStore::create(settings, &why);
    if (!store) {
        debugOutput('f', "DecodeWorker: no tile store: %s\n", why.c_str());
        failStream(why);
        return false;
    }
    const int last = coarse;
    pyramid = std::make_unique<PyramidSink>(
        pitch, stream.ring, [last](int, int) { return last; },
        [this](PyramidCell cell) { return takeCell(std::move(cell)); }, [this] { return stopRequested(); });
    debugOutput('f', "DecodeWorker: %d x %d streamed: %d x %d tiles, coarse level %d, store %s\n", width, height,
                streamGrid.columns, streamGrid.rows, coarse, store->location().c_str());
    std::lock_guard<std::mutex> guard(lock);
    progress.started = true;
    progress.streamed = true;
    progress.coarse = *level;
    progress.pictureRows = height;
    progress.pictureColumns = width;
    progress.grid = streamGrid;
    changed.notify_all();
    return true;
}

void DecodeWorker::Shared::failStream(const std::string& reason) {
    stop.store(true, std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(lock);
    if (progress.failure != LoadFailure::NoFailure) return;
    progress.failure = LoadFailure::Unreadable;
    recordReadFailure(&progress.readFailure, ReadFailureKind::TooLarge, reason);
}

bool DecodeWorker::Shared::takeCell(PyramidCell cell) {
    if (stopRequested()) return false;
    const int deepest = deepestLevelOfCell(streamGrid.imageWidth, streamGrid.imageHeight, streamGrid.pitchX,
                                           cell.column, cell.row, coarse);
    if (cell.level < deepest) {
        std::string why;
        if (store->put(cell.column, cell.row, cell.level, std::move(cell.pixels), &why)) return true;
        storeFailure = why;
        return false;
    }
    // The tile's own texture, always resident: to the GL thread.
    auto row = std::make_unique<CutRow>();
    row->row = cell.row;
    row->level = cell.level;
    row->columns.push_back(cell.column);
    row->cells.push_back(std::move(cell.pixels));
    row->levels.resize(1);
    std::lock_guard<std::mutex> guard(lock);
    cut.push_back(std::move(row));
    changed.notify_all();
    return true;
}

void DecodeWorker::Shared::stopAll() {
    stop.store(true, std::memory_order_relaxed);
    // Under the lock, so that the cutting thread cannot miss it between its
    // check and its wait.
    std::lock_guard<std::mutex> guard(lock);
    changed.notify_all();
}

void DecodeWorker::Shared::fail(LoadFailure why) {
    stop.store(true, std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(lock);
    if (progress.failure == LoadFailure::NoFailure) progress.failure = why;
}

DecodeWorker::DecodeWorker(std::unique_ptr<ImageReader> reader, std::unique_ptr<DataSource> source,
                           std::unique_ptr<TileSource> tiles, int tileEdge, const TextureCaps* levelCaps,
                           const StreamSettings& stream)
    : shared_(std::make_unique<Shared>(std::move(reader), std::move(source), std::string(), std::move(tiles),
                                       tileEdge, levelCaps, stream)) {
    thread_ = std::thread([shared = shared_.get()] { shared->run(); });
}

DecodeWorker::DecodeWorker(const std::string& name, std::unique_ptr<TileSource> tiles, int tileEdge,
                           const TextureCaps* levelCaps, const StreamSettings& stream)
    : shared_(std::make_unique<Shared>(nullptr, nullptr, name, std::move(tiles), tileEdge, levelCaps, stream)) {
    thread_ = std::thread([shared = shared_.get()] { shared->run(); });
}

DecodeWorker::~DecodeWorker() {
    requestStop();
    // Every reader looks at the stop within a few milliseconds, wherever it
    // is in the file, and the cutting thread between two cells.
    if (thread_.joinable()) thread_.join();
}

void DecodeWorker::requestStop() { shared_->stopAll(); }

DecodeProgress DecodeWorker::progress() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->progress;
}

std::unique_ptr<CutRow> DecodeWorker::takeRow() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (shared_->cut.empty()) return nullptr;
    std::unique_ptr<CutRow> row = std::move(shared_->cut.front());
    shared_->cut.pop_front();
    return row;
}

void DecodeWorker::waitForWork(int ms) {
    std::unique_lock<std::mutex> guard(shared_->lock);
    shared_->changed.wait_for(guard, std::chrono::milliseconds(ms),
                              [this] { return !shared_->cut.empty() || shared_->progress.finished; });
}

std::unique_ptr<TileStore> DecodeWorker::takeStore() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (!shared_->progress.finished) return nullptr;
    return std::move(shared_->store);
}

bool loadsStreamed(const StreamSettings& settings, int tileEdge, int width, int height, int components) {
    if (!settings.possible || tileEdge < 1 || width < 1 || height < 1) return false;
    // Too large to hold in one piece.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
            static_cast<std::uint64_t>(components) > static_cast<std::uint64_t>(INT_MAX))
        return true;
    // Or every tile's texture, with its levels, beyond the budget.
    const GridGeometry grid = streamedGrid(width, height, tileEdge);
    const TileBytes bytes = streamedTileBytes(settings.ring);
    std::uint64_t total = 0;
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column)
            total += bytes(tileWidthOf(grid, column), tileHeightOf(grid, row), 0);
    return total > settings.textureBudget;
}
