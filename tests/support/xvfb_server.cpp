/*
 * Starts a private Xvfb child that reports its own display number through a pipe, checks that
 * display with a test connection, and on destruction stops the child and reaps it; ScopedDisplay
 * points $DISPLAY at a display for one scope. The constructor sets display_ only after the probe
 * connects. So running() stays false after any earlier failure, while pid_ may still name a live
 * child for the destructor to end.
 */
#include "tests/support/xvfb_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

// Used to copy the whole parent environment into the child's env list.
extern char** environ;

namespace {

// Reads one line from `fd` before `deadline` (ms of monotonicMs); empty on timeout or EOF.
std::string readLine(int fd, long long deadline) {
    std::string line;
    for (;;) {
        const long long left = deadline - monotonicMs();
        if (left <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        // The cast is safe here, since the deadline lies at most 20000 ms ahead.
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char c;
        // One byte per read, so nothing after the newline is taken from the pipe.
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        if (c == '\n') return line;
        line += c;
    }
}

// True once the child is collected, or once it is no longer our child (ECHILD); otherwise polls
// every 20 ms until the deadline and gives false.
bool reaped(pid_t pid, long long deadline) {
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (monotonicMs() >= deadline) return false;
        usleep(20000);
    }
}

}  // namespace

XvfbServer::XvfbServer(int width, int height, int depth) {
    int fds[2];
    // O_CLOEXEC keeps both ends out of programs started by exec; the write end is named in keepFd
    // for this child alone.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    SpawnOptions options;
    // Xvfb picks a free display number and writes it into the pipe once it
    // accepts clients.
    options.argv = {"Xvfb",     "-displayfd", std::to_string(fds[1]),
                    "-screen",  "0",          std::to_string(width) + "x" + std::to_string(height) + "x" +
                                                  std::to_string(depth),
                    "-nolisten", "tcp",       "-noreset"};
    for (char** e = environ; *e; ++e) options.env.emplace_back(*e);
    options.keepFd = fds[1];
    pid_ = spawnTiedChild(options);
    // The parent drops its write end straight away; otherwise, if Xvfb exits early, the read below
    // waits the full 20 s for an EOF that never comes.
    close(fds[1]);
    if (pid_ <= 0) {
        close(fds[0]);
        return;
    }
    // A line such as "3" becomes the display name ":3".
    const std::string number = readLine(fds[0], monotonicMs() + 20000);
    close(fds[0]);
    if (number.empty()) return;
    const std::string name = ":" + number;
    if (Display* probe = XOpenDisplay(name.c_str())) {
        XCloseDisplay(probe);
        display_ = name;
    }
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0) return;
    // SIGTERM first; SIGKILL only if the child is still unreaped after 5 s.
    kill(pid_, SIGTERM);
    if (!reaped(pid_, monotonicMs() + 5000)) {
        kill(pid_, SIGKILL);
        reaped(pid_, monotonicMs() + 5000);
    }
}

ScopedDisplay::ScopedDisplay(const std::string& display) {
    if (const char* previous = std::getenv("DISPLAY")) {
        hadPrevious_ = true;
        previous_ = previous;
    }
    // Overwrites any previous value, which was saved above so the destructor can restore it.
    setenv("DISPLAY", display.c_str(), 1);
}

ScopedDisplay::~ScopedDisplay() {
    // Removes the variable when it was absent before, rather than leaving an empty value.
    if (hadPrevious_)
        setenv("DISPLAY", previous_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}
