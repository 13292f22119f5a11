#pragma once
// A private virtual X server for one test: Xvfb on a display number that it
// picks itself (-displayfd), so tests running side by side never share a
// screen, a clipboard or a focus.
#include <sys/types.h>

#include <string>

class XvfbServer {
public:
    // Starts Xvfb with one screen of width x height pixels at `depth` bits and
    // waits (at most 20 s) until it accepts connections; running() tells
    // whether that worked.
    XvfbServer(int width, int height, int depth);
    // Stops the server (SIGTERM, then SIGKILL after 5 s); its clients lose
    // their connection.
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return !display_.empty(); }
    // The display name for $DISPLAY, e.g. ":3"; empty when not running.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Sets $DISPLAY to `display` for its lifetime and restores the previous value
// (or its absence) afterwards.
class ScopedDisplay {
public:
    explicit ScopedDisplay(const std::string& display);
    ~ScopedDisplay();
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;

private:
    bool hadPrevious_ = false;
    std::string previous_;
};
