#pragma once
// The writing end of a FIFO a test feeds a picture through, so that the
// program (or a reader under test) gets its bytes only when the test says.
#include <string>
#include <vector>

// Opens the writing end of the FIFO `path`, blocking until its reader has
// opened the other end, at most `timeoutMs`; the descriptor (blocking), or
// -1 when no reader came in time or `path` is no FIFO.
int openFifoForWriting(const std::string& path, int timeoutMs);

// Writes all `bytes` to `fd`, through short writes and interruptions; false
// when the reader has gone.
bool writeAll(int fd, const std::vector<unsigned char>& bytes);
