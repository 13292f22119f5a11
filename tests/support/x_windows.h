#pragma once
// What a user sees and does on a test's X display: finding windows by title,
// their size and pixels, a key press, and the window manager's close request.
#include <X11/Xlib.h>

#include <optional>
#include <string>

// A client connection to one X display, closed with the object.
class XConnection {
public:
    explicit XConnection(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }

private:
    Display* display_ = nullptr;
};

enum class TitleMatch { Exact, Prefix };

// A viewable window whose title (_NET_WM_NAME or WM_NAME) is `title`, or
// begins with it; 0 when there is none.
Window findWindowByTitle(Display* display, const std::string& title, TitleMatch match = TitleMatch::Exact);

// Polls for such a window for at most `timeoutMs`; 0 when none appeared.
Window waitForWindow(Display* display, const std::string& title, int timeoutMs,
                     TitleMatch match = TitleMatch::Exact);

// The window's current title; empty when it has none or is gone.
std::string windowTitle(Display* display, Window window);

struct WindowSize {
    int width;
    int height;
};
// The window's size, or nothing when it is gone.
std::optional<WindowSize> windowSize(Display* display, Window window);

// Gives `window` the keyboard focus and presses and releases the key `keysym`
// through the XTEST extension, as a user's keyboard would.
bool pressKey(Display* display, Window window, KeySym keysym);

// Asks `window` to close the way a window manager does: a WM_DELETE_WINDOW
// client message.
bool requestClose(Display* display, Window window);

struct Rgb {
    unsigned char r, g, b;
};
// The colour of pixel (x, y) of `window`, y counted from the top; nothing
// when it cannot be read.
std::optional<Rgb> windowPixel(Display* display, Window window, int x, int y);
