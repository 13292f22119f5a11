#include "image/tiff_threads.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "diag/message_output.h"
#include "image/ordered_pieces.h"

namespace tiffread {

namespace {

// Strips decoded on several threads go in runs of about this many decoded
// bytes, so that each hand-over between threads carries work worth it.
constexpr uint64_t kPieceBytes = 1 << 20;
// The bands of rows waiting for a sink that takes rows are held to this.
constexpr uint64_t kMostBandBytes = 256ULL << 20;
// Below this many decoded bytes a picture is read in one pass: it takes a
// millisecond or two, and starting the threads and their handles costs
// about as much as they save.
constexpr uint64_t kFewestThreadedBytes = 1 << 20;

// Whether every strip or tile of `compression` decodes alone, whatever was
// decoded before it through the same handle, as it does through a handle
// of its own. Old-style JPEG, for one, reads on from the strip before.
bool decodedApart(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_PACKBITS:
        case COMPRESSION_JPEG:
        case COMPRESSION_ZSTD:
        case COMPRESSION_LZMA:
        case COMPRESSION_WEBP: return true;
        default: return false;
    }
}

// The threads to decode the picture on (1: one pass), with the rows of each
// piece and the pieces' count they take it in. `chosen`: the threads were
// asked for by count, to be used wherever the file has pieces enough;
// otherwise only where they are worth it.
int threadsFor(const Decoding& d, int threads, bool chosen, int* rowsEach, int* count) {
    const Geometry& g = d.geometry;
    if (threads < 2 || !decodedApart(d.layout.compression)) return 1;
    // Uncompressed strips and tiles are copies, which one thread makes as
    // fast as the memory takes them (measured: a 16000 x 3200 RGB picture
    // takes as long on two threads as on one, held whole or row by row).
    if (!chosen && d.layout.compression == COMPRESSION_NONE) return 1;
    const uint64_t decodedBytes =
        static_cast<uint64_t>(d.layout.width) * d.layout.height * d.layout.samples * (d.layout.bits / 8);
    if (!chosen && decodedBytes < kFewestThreadedBytes) return 1;
    if (g.tiled) {
        *rowsEach = g.tileHeight;
    } else {
        const uint64_t stripBytes = g.bufferBytes * static_cast<uint64_t>(g.planes);
        const int strips = (d.height() + g.rowsPerStrip - 1) / g.rowsPerStrip;
        // Several pieces a thread, so that one slow piece leaves the others work.
        uint64_t stripsEach = std::max<uint64_t>(1, kPieceBytes / std::max<uint64_t>(1, stripBytes));
        stripsEach = std::min<uint64_t>(stripsEach, std::max(1, strips / (4 * threads)));
        *rowsEach = static_cast<int>(std::min<uint64_t>(stripsEach * static_cast<uint64_t>(g.rowsPerStrip),
                                                        static_cast<uint64_t>(d.height())));
    }
    *count = (d.height() + *rowsEach - 1) / *rowsEach;
    if (*count < 2) return 1;
    threads = std::min(threads, *count);
    // Rows for a sink that takes them wait in a band a piece, one more than
    // the threads: on a machine of many cores a wide picture in tall tiles
    // takes fewer threads rather than a band each.
    if (!d.image) {
        const uint64_t bandBytes = static_cast<uint64_t>(d.layout.width) * static_cast<uint64_t>(*rowsEach) *
                                   static_cast<uint64_t>(d.layout.format.components());
        const uint64_t bands = kMostBandBytes / std::max<uint64_t>(1, bandBytes);
        if (bands < 3) return 1;
        threads = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(threads), bands - 1));
    }
    return threads;
}

// A worker's stop: the decoding's, asked for the piece the worker decodes.
class PieceStop final : public PictureSink {
public:
    explicit PieceStop(OrderedPieces& pieces) : pieces_(pieces) {}
    Image* startPicture(int, int, int) override { return nullptr; }
    bool stopRequested() override { return pieces_.shouldEnd(piece); }

    int piece = 0;  // set by the worker's thread before each piece

private:
    OrderedPieces& pieces_;
};

// The bytes of a source that reads at any position, read from a position of
// their own: each thread's handle reads where it needs while the others
// read elsewhere, and the source's own position stays the first handle's.
class PositionedView final : public DataSource {
public:
    // `whole` (not owned) must read at any position for the view's life.
    explicit PositionedView(DataSource& whole) : DataSource(whole.name), whole_(whole), length_(whole.size()) {}
    bool open() override {
        position_ = 0;
        return true;
    }
    // Origins as for fseek; a position before the start is refused.
    int seek(long offset, int origin) override {
        long base;
        switch (origin) {
            case SEEK_SET: base = 0; break;
            case SEEK_CUR: base = position_; break;
            case SEEK_END: base = length_; break;
            default: return -1;
        }
        long target;
        if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
        position_ = target;
        return 0;
    }
    size_t read(void* buffer, size_t count) override {
        const size_t got = whole_.readAt(static_cast<unsigned long long>(position_), buffer, count);
        position_ += static_cast<long>(got);
        return got;
    }
    void close() override {}
    long size() override { return length_; }

private:
    DataSource& whole_;
    const long length_;
    long position_ = 0;
};

// One worker thread's libtiff handle over the file's bytes, which it reads
// at positions of its own, and the buffers its strips or tiles go to.
struct Worker {
    Worker(DataSource& whole, OrderedPieces& pieces) : source(whole), stop(pieces) {}
    ~Worker() {
        if (tif) TIFFClose(tif);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    PositionedView source;
    PieceStop stop;
    Connection connection{};
    TIFF* tif = nullptr;
    std::unique_ptr<PieceReader> reader;
};

// The picture's pieces decoded on several threads, each through a libtiff
// handle of its own: into the picture held whole directly, or into a few
// bands whose rows go to the sink in order.
class ThreadedPieces final : public OrderedPieceWork {
public:
    ThreadedPieces(const Decoding& d, int rowsEach, int count, int window)
        : d_(d), rowsEach_(rowsEach), pieces_(d.sink, count, window), samples_(d.layout, d.geometry) {}

    // Opens a handle on the bytes of `whole`, which reads at any position,
    // for each of `threads` workers, with their buffers, and the bands of
    // `window` pieces for a sink that takes rows; false when one cannot be
    // had.
    bool prepare(DataSource& whole, int threads, int window) {
        for (int i = 0; i < threads; ++i) {
            std::unique_ptr<Worker> w(new (std::nothrow) Worker(whole, pieces_));
            if (!w || !w->source.open()) return false;
            w->connection.source = &w->source;
            w->connection.sink = &w->stop;
            w->connection.length = w->source.size();
            bool noMemory = false;
            w->tif = openTiff(whole.name, w->connection, &noMemory);
            if (!w->tif) return false;
            if (d_.layout.jpegToRgb) TIFFSetField(w->tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            // The same bytes give the same directory; anything else is no
            // file to take apart.
            Geometry g;
            if (!takeGeometry(w->tif, d_.layout, w->connection.length, g, nullptr) || !(g == d_.geometry))
                return false;
            w->reader.reset(new (std::nothrow) PieceReader(w->tif, w->connection, d_.geometry));
            if (!w->reader || !w->reader->makeBuffers()) return false;
            workers_.push_back(std::move(w));
        }
        if (d_.image) return true;
        for (int i = 0; i < window; ++i) {
            slots_.emplace_back(new (std::nothrow) Image(static_cast<int>(d_.layout.width), rowsEach_,
                                                         d_.layout.format.components(), 1));
            if (!slots_.back() || !slots_.back()->valid()) return false;
        }
        return true;
    }

    // Decodes every piece on the prepared workers, handing them on in order.
    OrderedPiecesResult run() { return pieces_.run(*this, static_cast<int>(workers_.size())); }

    // What the handle of `worker` saw.
    const Connection& connectionOf(int worker) const { return workers_[static_cast<size_t>(worker)]->connection; }

    PieceOutcome decode(int worker, int piece, int slot) override {
        Worker& w = *workers_[static_cast<size_t>(worker)];
        w.stop.piece = piece;
        const int y = piece * rowsEach_;
        PictureRows toPicture(d_.image, d_.placement);
        BandRows toBand(d_.image ? nullptr : slots_[static_cast<size_t>(slot)].get(), y);
        RowDestination& to = d_.image ? static_cast<RowDestination&>(toPicture) : static_cast<RowDestination&>(toBand);
        return readPiece(*w.reader, d_.layout, d_.geometry, samples_, y, rowsOf(piece), to,
                         [this, piece] { return pieces_.shouldEnd(piece); });
    }

    bool deliver(int piece, int slot) override {
        if (d_.image) {
            rowsDone(d_.sink, d_.placement, piece * rowsEach_, rowsOf(piece));
            return true;
        }
        return giveBand(d_.sink, d_.layout, d_.failure, *slots_[static_cast<size_t>(slot)], rowsOf(piece));
    }

private:
    int rowsOf(int piece) const { return std::min(rowsEach_, d_.height() - piece * rowsEach_); }

    const Decoding& d_;
    const int rowsEach_;
    OrderedPieces pieces_;
    const SampleConverter samples_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::unique_ptr<Image>> slots_;  // for a sink that takes rows
};

}  // namespace

Threaded readOnThreads(const Decoding& d, DataSource& source, int threads, bool chosen) {
    int rowsEach = 0, count = 0;
    threads = threadsFor(d, threads, chosen, &rowsEach, &count);
    if (threads < 2) return Threaded::NotTried;
    // The source's own position belongs to the handle that read the
    // directory; each thread's handle reads at positions of its own. The
    // bytes are read, not mapped: a file far larger than the memory is
    // read through without its pages staying with the process.
    if (!source.readsAtAnyPosition() || source.size() <= 0) return Threaded::NotTried;
    const int window = d.image ? count : threads + 1;
    ThreadedPieces work(d, rowsEach, count, window);
    if (!work.prepare(source, threads, window)) {
        debugOutput('f', "no handle or buffers for %d threads, in one pass ", threads);
        return Threaded::NotTried;
    }
    const OrderedPiecesResult result = work.run();
    if (result.threads > 0) debugOutput('f', "%d pieces on %d threads ", count, result.threads);
    switch (result.outcome) {
        case OrderedPiecesResult::Outcome::Delivered: return Threaded::Decoded;
        case OrderedPiecesResult::Outcome::NoThreads: return Threaded::NotTried;
        case OrderedPiecesResult::Outcome::Stopped:
            recordReadFailure(d.failure, ReadFailureKind::Stopped, kStopped);
            return Threaded::Failed;
        case OrderedPiecesResult::Outcome::Refused: return Threaded::Failed;
        case OrderedPiecesResult::Outcome::Failed:
            recordDecodeFailure(work.connectionOf(result.failedWorker), d.failure);
            return Threaded::Failed;
    }
    return Threaded::Failed;
}

}  // namespace tiffread
