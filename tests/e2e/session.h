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

// The state the program publishes after each frame it puts on screen (the
// window property _ORBISK_FRAME, written when the environment variable
// ORBISK_FRAME_SIGNAL is set, which every session sets).
struct FrameState {
    unsigned frame = 0;   // frames swapped so far
    int inputs = 0;       // inputs handled before this frame was drawn
    std::string screen;   // "loading", "loading-view" (a panorama shown while it loads), "view" or "none"
    double heading = 0.0, pitch = 0.0, zoom = 0.0, alpha = 0.0;
    bool fading = false;  // a fade or motion-blur trail still runs
    bool grid = false, about = false, framerate = false, blur = false, fullscreen = false;
    bool hidden = false;  // the program has taken in that its window is unmapped
    int width = 0, height = 0;
    double eye = 0.0;  // the eye's distance behind the centre
    bool streaming = false;  // finer textures of a large panorama are still coming for the view
    std::string file;  // the panorama on screen

    // Parses the property's text; nothing when a field is missing.
    static std::optional<FrameState> parse(const std::string& text);
    // A panorama drawn opaque and whole: no fade-in or motion-blur trail is
    // running, and every texture the view needs is there.
    bool atRest() const { return screen == "view" && !fading && !streaming; }
};

class Session {
public:
    // Starts Xvfb with one width x height x depth screen and the program with
    // `args`, adding the "NAME=value" entries of `environment` to its own and
    // ORBISK_FRAME_SIGNAL=1.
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
    // Presses (`down`) or releases mouse button `button` where the pointer
    // is (1 left, 2 middle, 4 and 5 the wheel away from and toward the user).
    void pressButton(int button, bool down);
    // Adds `count` inputs given some other way (a menu entry chosen).
    void countInputs(int count) { inputsGiven_ += count; }
    // Inputs given so far, as the program counts them: keys, presses and
    // releases of the left and middle button, wheel notches, menu entries.
    int inputsGiven() const { return inputsGiven_; }

    // What the window's last frame showed, as the program published it;
    // nothing before its first frame or when the window is gone.
    std::optional<FrameState> frameState() const;
    // The first published frame drawn after every input given and accepted
    // by `accept`; nothing when none came in time.
    std::optional<FrameState> waitForFrame(const std::function<bool(const FrameState&)>& accept,
                                           int timeoutMs = kViewTimeoutMs);
    // The window's picture once a frame drawn after every input given shows
    // a panorama at rest (FrameState::atRest) and `accept` takes its state;
    // nothing when that did not happen in time. The picture is grabbed after
    // that frame and before any frame of another state.
    std::optional<WindowImage> waitForView(const std::function<bool(const FrameState&)>& accept = {},
                                           int timeoutMs = kViewTimeoutMs);
    // The window's picture once a frame of the loading screen was published.
    std::optional<WindowImage> waitForLoadingScreen();
    // The first view at rest: the panorama after its fade-in.
    std::optional<WindowImage> waitForPanorama() { return waitForView(); }

private:
    XvfbServer server_;
    std::unique_ptr<XConnection> x_;
    std::unique_ptr<ChildProcess> process_;
    Window window_ = 0;
    int inputsGiven_ = 0;
};

// Chooses entry `index` (0 first) of the program's popup menu of
// `entryCount` entries the way a user does: right button down in the window,
// the pointer onto the entry, button up, counted as one input; fails when
// the menu does not open or close.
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

// Whether (x, y) (from the upper left) of a width x height window lies in
// the about picture (512 x 320 at its own size in the middle of a window
// that holds it), with a pixel's margin.
bool inAboutPicture(int x, int y, int width, int height);

// How far `window` is from the about picture the build drew (the TGA file
// ORBISK_ABOUT_PICTURE, read by the test's own TGA reading) at its own size
// in the middle, drawn with its alpha over `background` (the colour at each
// pixel, from the upper left): the mean largest channel difference, each
// counted up to 64, over a grid of the picture; 255 when the file is
// unreadable or the window cannot hold the picture.
double aboutPictureMismatch(const WindowImage& window, const std::function<Rgb(int x, int y)>& background);

// Of `frames`, how many lie part way between `from` and `to`: over the
// pixels whose green differs most between the two, the median position is
// between a quarter and three quarters of the way.
int framesBetween(const std::vector<WindowImage>& frames, const WindowImage& from, const WindowImage& to);
