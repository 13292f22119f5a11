#pragma once
// Reading a stream whose bytes may be slow to come (a pipe, a socket, a
// terminal): the reader waits for them in short slices and looks at a stop
// between slices, so that a load given up does not wait for a writer that
// may never write again.
#include <cstddef>
#include <functional>

// Whether `fd` is such a stream: anything but a regular file (whose reads
// never wait for a writer).
bool readsMayWait(int fd);

// Reads up to `count` bytes from `fd` into `buffer`, as they arrive, until
// there are `count`, the stream ends or fails, or `stopped` (may be empty)
// says to stop, which it is asked at least every 20 ms while nothing comes.
// Returns the bytes read.
size_t readWaiting(int fd, void* buffer, size_t count, const std::function<bool()>& stopped);
