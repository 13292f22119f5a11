#include "image/ordered_pieces.h"

#include <exception>
#include <thread>

namespace {

// The threads of one decoding, joined whatever happens.
class JoinedThreads {
public:
    ~JoinedThreads() {
        for (std::thread& t : threads_) t.join();
    }
    // Starts `body` on a thread of its own; false when the system has no
    // thread to give.
    template <typename Body>
    bool start(Body body) {
        try {
            threads_.emplace_back(body);
            return true;
        } catch (const std::exception&) {  // no thread, or no memory to keep it
            return false;
        }
    }
    int count() const { return static_cast<int>(threads_.size()); }

private:
    std::vector<std::thread> threads_;
};

}  // namespace

OrderedPieces::OrderedPieces(PictureSink& sink, int count, int window)
    : sink_(sink),
      count_(count),
      window_(window < 1 ? 1 : window),
      firstFailed_(count),
      outcome_(static_cast<size_t>(count), PieceOutcome::Interrupted),
      finished_(static_cast<size_t>(count), 0) {}

bool OrderedPieces::shouldEnd(int piece) {
    if (abandon_.load()) return true;
    if (firstFailed_.load() < piece) return true;
    if (!sink_.stopRequested()) return false;
    abandon_.store(true);
    // Threads waiting for a slot end too.
    std::lock_guard<std::mutex> guard(lock_);
    changed_.notify_all();
    return true;
}

void OrderedPieces::work(OrderedPieceWork& work, int worker) {
    for (;;) {
        if (abandon_.load()) break;
        const int piece = next_.fetch_add(1);
        if (piece >= count_) break;
        {
            // The piece's slot is free once the piece a window above it is
            // handed on. The piece being handed on next always has its slot,
            // so the threads never all wait.
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [&] {
                return delivered_ > piece - window_ || abandon_.load() || firstFailed_.load() < piece;
            });
            if (delivered_ <= piece - window_ || firstFailed_.load() < piece) break;
        }
        const PieceOutcome outcome = work.decode(worker, piece, piece % window_);
        std::lock_guard<std::mutex> guard(lock_);
        outcome_[static_cast<size_t>(piece)] = outcome;
        finished_[static_cast<size_t>(piece)] = 1;
        if (outcome == PieceOutcome::Failed && piece < firstFailed_.load()) {
            firstFailed_.store(piece);
            failedWorker_ = worker;
        }
        changed_.notify_all();
        // Every piece above this one was taken before it, by other threads.
        if (outcome != PieceOutcome::Done) break;
    }
    std::lock_guard<std::mutex> guard(lock_);
    --running_;
    changed_.notify_all();
}

OrderedPiecesResult OrderedPieces::run(OrderedPieceWork& work, int threads) {
    OrderedPiecesResult result;
    bool refused = false;
    {
        JoinedThreads started;
        for (int worker = 0; worker < threads && worker < count_; ++worker) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                ++running_;
            }
            if (!started.start([this, &work, worker] { this->work(work, worker); })) {
                std::lock_guard<std::mutex> guard(lock_);
                --running_;
                break;
            }
        }
        result.threads = started.count();
        if (result.threads == 0) return result;

        std::unique_lock<std::mutex> guard(lock_);
        while (delivered_ < count_) {
            const auto head = static_cast<size_t>(delivered_);
            changed_.wait(guard, [&] { return finished_[head] || running_ == 0; });
            if (!finished_[head] || outcome_[head] != PieceOutcome::Done) break;
            guard.unlock();
            // A stop is seen between pieces here too, as a decoder going
            // from the top sees it between strips.
            bool handedOn = false;
            if (!shouldEnd(delivered_)) {
                handedOn = work.deliver(delivered_, delivered_ % window_);
                refused = !handedOn;
            }
            guard.lock();
            if (!handedOn) break;
            ++delivered_;
            changed_.notify_all();
        }
        // Whatever ended the loop ends every thread; they are joined here.
        abandon_.store(true);
        changed_.notify_all();
    }
    result.delivered = delivered_;
    if (delivered_ == count_) {
        result.outcome = OrderedPiecesResult::Outcome::Delivered;
    } else if (refused) {
        result.outcome = OrderedPiecesResult::Outcome::Refused;
    } else if (firstFailed_.load() == delivered_) {
        result.outcome = OrderedPiecesResult::Outcome::Failed;
        result.failedPiece = delivered_;
        result.failedWorker = failedWorker_;
    } else {
        result.outcome = OrderedPiecesResult::Outcome::Stopped;
    }
    return result;
}
