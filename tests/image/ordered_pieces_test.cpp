// The pieces of a picture decoded on several threads and handed on in order:
// every piece once, from the first, with never more than the window decoded
// ahead of what was handed on; the first failed piece ends the decoding
// once every piece above it is handed on; a stop or a refusal ends every
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "image/ordered_pieces.h"

namespace {

// A sink whose stopRequested counts every poll, from any thread, and answers true from the
// stopAfter-th poll on: with stopAfter 20, polls 1 to 19 answer false and poll 20 and later answer
// true. With stopAfter 0 it never asks for a stop.
class StopAfterSink final : public PictureSink {
public:
    Image* startPicture(int, int, int) override { return nullptr; }
    bool stopRequested() override { return stopAfter > 0 && polls.fetch_add(1) + 1 >= stopAfter; }
    long stopAfter = 0;  // 0: never
    std::atomic<long> polls{0};
};

// Pieces of `parts` parts each, asking shouldEnd before each; records what
// the threads and the caller's thread saw.
class RecordingWork final : public OrderedPieceWork {
public:
    RecordingWork(OrderedPieces& pieces, int window) : pieces_(pieces), window_(window) {}

    // Checks each piece against the window before working on it. With window 3 and 2 pieces
    // delivered, pieces 2 to 4 may be decoded and piece 5 sets aheadOfWindow. The slot must be
    // piece % window and not already held. A Done piece keeps its slot until deliver frees it; an
    // Interrupted or Failed piece frees it here.
    PieceOutcome decode(int worker, int piece, int slot) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (piece >= delivered + window_) aheadOfWindow = true;
            if (slot != piece % window_ || slotsInUse.count(slot)) slotReused = true;
            slotsInUse.insert(slot);
            workers.insert(worker);
        }
        // Asks shouldEnd before each of the parts, so a stop or a failure elsewhere reaches this
        // piece within at most that many questions.
        for (int part = 0; part < parts; ++part)
            if (pieces_.shouldEnd(piece)) {
                std::lock_guard<std::mutex> guard(lock);
                slotsInUse.erase(slot);
                return PieceOutcome::Interrupted;
            }
        std::lock_guard<std::mutex> guard(lock);
        // Only pieces that ran through every part are recorded here; failing pieces are recorded
        // too, before they report Failed.
        decodedPieces.push_back(piece);
        if (failing.count(piece)) {
            slotsInUse.erase(slot);
            return PieceOutcome::Failed;
        }
        return PieceOutcome::Done;
    }

    // Frees the slot and counts the piece, which moves the window on. The refused piece is still
    // recorded in handedOn, so with refuseAt 10 handedOn holds pieces 0 to 10 while the result
    // counts 10 delivered.
    bool deliver(int piece, int slot) override {
        std::lock_guard<std::mutex> guard(lock);
        handedOn.push_back(piece);
        slotsInUse.erase(slot);
        ++delivered;
        return piece != refuseAt;
    }

    std::set<int> failing;
    int refuseAt = -1;
    int parts = 3;
    std::mutex lock;
    std::vector<int> handedOn;      // under lock
    std::vector<int> decodedPieces; // under lock
    std::set<int> workers;          // under lock
    std::set<int> slotsInUse;       // under lock
    int delivered = 0;              // under lock
    bool aheadOfWindow = false;     // under lock
    bool slotReused = false;        // under lock

private:
    OrderedPieces& pieces_;
    const int window_;
};

// The pieces 0 to count-1 in order, as handedOn must read.
std::vector<int> firstPieces(int count) {
    std::vector<int> pieces;
    for (int i = 0; i < count; ++i) pieces.push_back(i);
    return pieces;
}

TEST(OrderedPieces, EveryPieceIsHandedOnOnceInOrderWithinTheWindow) {
    const struct {
        int count, threads, window;
    } cases[] = {{1, 2, 3}, {2, 2, 3}, {40, 2, 3}, {40, 3, 4}, {40, 5, 1}, {40, 4, 40}, {7, 9, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " pieces, " + std::to_string(c.threads) + " threads, window " +
                     std::to_string(c.window));
        StopAfterSink sink;
        OrderedPieces pieces(sink, c.count, c.window);
        RecordingWork work(pieces, c.window);
        const OrderedPiecesResult result = pieces.run(work, c.threads);
        EXPECT_EQ(OrderedPiecesResult::Outcome::Delivered, result.outcome);
        EXPECT_EQ(c.count, result.delivered);
        EXPECT_EQ(std::min(c.threads, c.count), result.threads);
        EXPECT_EQ(firstPieces(c.count), work.handedOn);
        EXPECT_FALSE(work.aheadOfWindow);
        EXPECT_FALSE(work.slotReused);
        for (int worker : work.workers) EXPECT_LT(worker, result.threads);
    }
}

TEST(OrderedPieces, TheFirstFailedPieceEndsTheDecodingOnceThePiecesAboveItAreHandedOn) {
    for (int threads : {1, 2, 3, 6}) {
        // {5, 9} and {9, 5} are the same set, and the first failing piece is the smallest in it.
        // {0} fails before anything is handed on, and {29} fails on the last of the 30 pieces.
        for (const std::set<int>& failing : {std::set<int>{0}, std::set<int>{5}, std::set<int>{5, 9}, std::set<int>{9, 5},
                                             std::set<int>{29}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, first failing " + std::to_string(*failing.begin()));
            StopAfterSink sink;
            OrderedPieces pieces(sink, 30, threads + 1);
            RecordingWork work(pieces, threads + 1);
            work.failing = failing;
            const OrderedPiecesResult result = pieces.run(work, threads);
            const int first = *failing.begin();
            ASSERT_EQ(OrderedPiecesResult::Outcome::Failed, result.outcome);
            EXPECT_EQ(first, result.failedPiece);
            // The pieces above the failed one, 0 to first-1, are all handed on, and the failed
            // piece is not.
            EXPECT_EQ(first, result.delivered);
            EXPECT_GE(result.failedWorker, 0);
            EXPECT_LT(result.failedWorker, result.threads);
            EXPECT_EQ(firstPieces(first), work.handedOn);
        }
    }
}

TEST(OrderedPieces, AStopOrARefusalEndsTheDecoding) {
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        {
            StopAfterSink sink;
            sink.stopAfter = 20;
            OrderedPieces pieces(sink, 100, threads + 1);
            RecordingWork work(pieces, threads + 1);
            const OrderedPiecesResult result = pieces.run(work, threads);
            EXPECT_EQ(OrderedPiecesResult::Outcome::Stopped, result.outcome);
            EXPECT_LT(result.delivered, 100);
            EXPECT_EQ(firstPieces(result.delivered), work.handedOn);
            // Each thread ends at its next question: a few pieces at most
            // are begun after the stop.
            EXPECT_LE(sink.polls.load(), 20 + 2L * threads + 2);
        }
        {
            StopAfterSink sink;
            OrderedPieces pieces(sink, 100, threads + 1);
            RecordingWork work(pieces, threads + 1);
            work.refuseAt = 10;
            const OrderedPiecesResult result = pieces.run(work, threads);
            EXPECT_EQ(OrderedPiecesResult::Outcome::Refused, result.outcome);
            // The count leaves out the refused piece 10, which handedOn still holds.
            EXPECT_EQ(10, result.delivered);
            EXPECT_EQ(firstPieces(11), work.handedOn);
        }
    }
}

}  // namespace
