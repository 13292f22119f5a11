#include "tests/support/fifo_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

int openFifoForWriting(const std::string& path, int timeoutMs) {
    // A blocking open returns the moment the reader opens its end.
    std::promise<int> opening;
    std::future<int> opened = opening.get_future();
    std::thread opener([&] { opening.set_value(open(path.c_str(), O_WRONLY | O_CLOEXEC)); });
    if (opened.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready) {
        opener.join();
        return opened.get();
    }
    // No reader came: the test's own reading end lets the open return, and
    // both ends go.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    opener.join();
    const int fd = opened.get();
    if (fd >= 0) close(fd);
    if (reader >= 0) close(reader);
    return -1;
}

bool writeAll(int fd, const std::vector<unsigned char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
