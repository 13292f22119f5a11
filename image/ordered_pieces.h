#pragma once
// Decoding the pieces of a picture (runs of strips, rows of tiles) on
// several threads while their rows still reach the sink from the top down,
// on the caller's thread, as from one decoder. The threads take the pieces
// in order; a piece's results wait in one of a few slots until every piece
// above it is handed on, so that only a bounded window of pieces is ever
// held, whatever the picture's size.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "image/picture_sink.h"

enum class PieceOutcome {
    Done,         // the piece is decoded into its slot
    Interrupted,  // OrderedPieces::shouldEnd said to end
    Failed,       // its data is damaged: the caller knows why, per worker
};

// What the threads do with a piece, and what the caller's thread does with
// it once every piece above it is handed on.
class OrderedPieceWork {
public:
    virtual ~OrderedPieceWork() = default;
    // Decodes `piece` into `slot` (0 to window - 1; no other piece uses the
    // slot until this one is handed on) on the thread of worker `worker`
    // (0 to threads - 1, one thread each), asking shouldEnd(piece) between
    // its parts.
    virtual PieceOutcome decode(int worker, int piece, int slot) = 0;
    // Hands the decoded `piece` in `slot` on, on the caller's thread, pieces
    // in order; false gives the whole decoding up (the cause is recorded by
    // the work itself).
    virtual bool deliver(int piece, int slot) = 0;
};

struct OrderedPiecesResult {
    enum class Outcome {
        Delivered,  // every piece handed on
        Stopped,    // the sink asked to stop
        Failed,     // piece `failedPiece` failed on worker `failedWorker`; every piece above it was handed on
        Refused,    // deliver gave up
        NoThreads,  // no thread could be started: nothing was decoded
    };
    Outcome outcome = Outcome::NoThreads;
    int threads = 0;       // the threads that ran
    int delivered = 0;     // pieces handed on, from the first
    int failedPiece = -1;
    int failedWorker = -1;
};

class OrderedPieces {
public:
    // `count` pieces of a picture for `sink`, whose stopRequested is asked
    // from every thread; at most `window` (at least 1) decoded and not yet
    // handed on at once.
    OrderedPieces(PictureSink& sink, int count, int window);
    OrderedPieces(const OrderedPieces&) = delete;
    OrderedPieces& operator=(const OrderedPieces&) = delete;

    // Decodes every piece of `work` on up to `threads` threads and hands
    // them on in order; returns once every thread it started has been
    // joined. The first failed piece ends the decoding once every piece
    // above it is handed on, as one decoder going from the top would have
    // ended; a stop ends every thread at its next part.
    OrderedPiecesResult run(OrderedPieceWork& work, int threads);
    // Whether the decoding of `piece` is to end now: the sink asked to stop,
    // a piece above it failed, or the decoding was given up. Safe from any
    // thread; asks the sink.
    bool shouldEnd(int piece);

private:
    void work(OrderedPieceWork& work, int worker);

    PictureSink& sink_;
    const int count_;
    const int window_;
    std::atomic<int> next_{0};           // the next piece a thread takes
    std::atomic<bool> abandon_{false};   // every thread ends at its next part
    std::atomic<int> firstFailed_;       // the lowest piece that failed; count_ while none

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<PieceOutcome> outcome_;  // under lock_, for pieces whose `finished_` is set
    std::vector<char> finished_;         // under lock_
    int delivered_ = 0;                  // under lock_: pieces handed on
    int running_ = 0;                    // under lock_: threads not yet ended
    int failedWorker_ = -1;              // under lock_: the worker of firstFailed_
};
