#include "platform/waiting_read.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Short enough that a stop is seen at once as the user sees it.
constexpr int kWaitSliceMs = 20;

}  // namespace

bool readsMayWait(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && !S_ISREG(status.st_mode);
}

size_t readWaiting(int fd, void* buffer, size_t count, const std::function<bool()>& stopped) {
    unsigned char* const to = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, kWaitSliceMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) {
            if (stopped && stopped()) break;
            continue;
        }
        const ssize_t got = ::read(fd, to + done, count - done);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // The end (a writer that closed), or an error the stream keeps.
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}
