#pragma once
// When a reader calls into a sink, on one clock that ticks at every call's
// start and end and at the read's return: no call may start or end after
// the read has returned, whatever thread made it, and none may still be
// running then, or the reader left a thread behind.
#include <algorithm>
#include <atomic>

class SinkCallClock {
public:
    // Marks one call from its construction to its destruction.
    class Call {
    public:
        explicit Call(SinkCallClock& clock) : clock_(clock) {
            clock_.running_.fetch_add(1);
            raise(clock_.lastTick_, clock_.ticks_.fetch_add(1));
        }
        ~Call() {
            raise(clock_.lastTick_, clock_.ticks_.fetch_add(1));
            clock_.running_.fetch_sub(1);
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        SinkCallClock& clock_;
    };

    // The tick of the read's return; call it right after the read.
    long readReturned() { return ticks_.fetch_add(1); }
    // Calls started and not yet ended.
    int running() const { return running_.load(); }
    // The last tick a call took, at its start or end; -1 for none.
    long lastCallTick() const { return lastTick_.load(); }

private:
    static void raise(std::atomic<long>& value, long to) {
        long seen = value.load();
        while (seen < to && !value.compare_exchange_weak(seen, to)) {
        }
    }
    std::atomic<long> ticks_{0};
    std::atomic<long> lastTick_{-1};
    std::atomic<int> running_{0};
};
