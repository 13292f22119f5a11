#pragma once
// One run of the real program on an X server of its own, and what a test
// does with it as a user would: wait for the window, look at it, type and
// use the mouse. Every wait is bounded; the process group and the X server
// go away with the session.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_server.h"

// Generous for a sanitizer build decoding the built-in panorama on a
// software renderer, yet a hang still ends the test.
constexpr int kWindowTimeoutMs = 30000;
constexpr int kExitTimeoutMs = 20000;
constexpr int kViewTimeoutMs = 20000;

// The program under test ($ORBISK_BINARY), and a path in the source tree.
std::string orbiskBinary();
std::string sourcePath(const std::string& relative);

class Session {
public:
    // Starts Xvfb with one width x height x depth screen and the program with
    // `args`, adding the "NAME=value" entries of `environment` to its own.
    Session(int width, int height, int depth, const std::vector<std::string>& args,
            const std::vector<std::string>& environment = {});
    // Fails the test when the program reported a sanitizer finding.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ready() const { return server_.running() && x_ && *x_ && process_ && process_->started(); }
    Display* x() const { return x_->get(); }
    const std::string& display() const { return server_.display(); }
    ChildProcess& process() { return *process_; }

    // The program's window (its title begins with "Orbisk") once viewable; 0
    // when none appeared in time.
    Window waitForWindow();
    Window window() const { return window_; }

    // Presses `key` in `window` every half second until the process ends or
    // the time is up; a key pressed before the program listens is lost, and
    // a box may take a moment to take the focus.
    std::optional<int> pressUntilExit(Window window, KeySym key, int timeoutMs);

    // Types `key` `times` times into the program's window.
    void press(KeySym key, int times = 1);

    // The window's picture once it holds still (two grabs 150 ms apart agree
    // to within 2 in all but a thousandth of the pixels) and `accept` takes
    // it; nothing when that did not happen in time.
    std::optional<WindowImage> waitForSteadyPicture(const std::function<bool(const WindowImage&)>& accept,
                                                    int timeoutMs = kViewTimeoutMs);
    // The first steady picture that is not the loading screen: the panorama
    // after its fade-in.
    std::optional<WindowImage> waitForPanorama();
    // The first steady picture that differs from `before` in more than a
    // hundredth of its pixels.
    std::optional<WindowImage> waitForChange(const WindowImage& before);

private:
    XvfbServer server_;
    std::unique_ptr<XConnection> x_;
    std::unique_ptr<ChildProcess> process_;
    Window window_ = 0;
};

// Chooses entry `index` (0 first) of the program's popup menu of
// `entryCount` entries the way a user does: right button down in the window,
// the pointer onto the entry, button up; fails when the menu does not open
// or close.
::testing::AssertionResult chooseMenuEntry(Session& session, int index, int entryCount);

#define REQUIRE_SESSION(session)                                        \
    ASSERT_FALSE(orbiskBinary().empty()) << "ORBISK_BINARY is not set"; \
    ASSERT_TRUE((session).ready()) << "could not start Xvfb or " << orbiskBinary()

// ---------------------------------------------------------------------------
// Looking at pictures

// The largest channel difference between two colours.
int colourDifference(const Rgb& a, const Rgb& b);

// The share (0..1) of pixels that differ by more than `tolerance`.
double changedShare(const WindowImage& a, const WindowImage& b, int tolerance);

// True when the picture is a loading screen: one colour everywhere outside
// the picture in the middle (darkened white in a normal window; with "-full"
// the darkened front buffer, which Mesa's software rasteriser reads as black).
bool isLoadingScreen(const WindowImage& picture);

// Whether (x, y) (from the upper left) of a width x height window lies in
// the overlays' picture quad (0.3..0.7 across, 0.435..0.565 up), with a
// pixel's margin.
bool inPictureQuad(int x, int y, int width, int height);

// Whether (x, y) (from the upper left) of a width x height window lies in
// the loading screen's progress bar (0.3..0.7 across, 0.39..0.415 up), with
// a pixel's margin.
bool inProgressBar(int x, int y, int width, int height);

// The share (0..1) of the progress bar's track, along its middle row, that
// is drawn in the bar's blue, in a grab of that row alone (the window's
// width, 1 high); nothing when the row shows no bar (neither its blue nor
// its light track in the middle).
std::optional<double> progressBarShare(const WindowImage& middleRow);
// The row of a window `height` high that progressBarShare reads.
int progressBarRow(int height);

// How many pixels satisfy `test`.
int countPixels(const WindowImage& picture, const std::function<bool(const Rgb&)>& test);

// A background of one colour, for loadingPictureMismatch.
std::function<Rgb(int, int)> uniform(const Rgb& colour);

// How far the overlay's picture quad of `window` is from the loading picture
// ("LOADING.TGA", drawn with its alpha) over `background` (the colour at each
// pixel, from the upper left): the mean largest channel difference, each
// counted up to 64, over a grid of the quad; 255 when the file is unreadable.
double loadingPictureMismatch(const WindowImage& window, const std::function<Rgb(int x, int y)>& background);

// Of `frames`, how many lie part way between `from` and `to`: over the
// pixels whose green differs most between the two, the median position is
// between a quarter and three quarters of the way.
int framesBetween(const std::vector<WindowImage>& frames, const WindowImage& from, const WindowImage& to);
