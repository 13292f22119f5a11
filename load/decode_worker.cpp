#include "load/decode_worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

#include "image/image_loading.h"

// Everything the worker threads use.
struct DecodeWorker::Shared final : PictureSink {
    Shared(std::unique_ptr<ImageReader> r, std::unique_ptr<DataSource> s, std::string n, std::unique_ptr<TileSource> t,
           int edge, const TextureCaps* caps)
        : reader(std::move(r)),
          source(std::move(s)),
          name(std::move(n)),
          tiles(std::move(t)),
          tileEdge(edge),
          makeLevels(caps != nullptr),
          levelCaps(caps ? *caps : TextureCaps{}) {}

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
    std::atomic<bool> stop{false};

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
    const bool read = reader ? reader->readInto(*source, *this, &why) : readImageInto(name.c_str(), *this, &why);
    // A picture given up: the cutting thread stops at its next cell.
    if (!read) stopAll();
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
    if (picture) return nullptr;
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
                           std::unique_ptr<TileSource> tiles, int tileEdge, const TextureCaps* levelCaps)
    : shared_(std::make_unique<Shared>(std::move(reader), std::move(source), std::string(), std::move(tiles),
                                       tileEdge, levelCaps)) {
    thread_ = std::thread([shared = shared_.get()] { shared->run(); });
}

DecodeWorker::DecodeWorker(const std::string& name, std::unique_ptr<TileSource> tiles, int tileEdge,
                           const TextureCaps* levelCaps)
    : shared_(std::make_unique<Shared>(nullptr, nullptr, name, std::move(tiles), tileEdge, levelCaps)) {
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
