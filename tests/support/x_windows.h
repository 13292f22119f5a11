#pragma once
// What a user sees and does on a test's X display: finding windows by title,
// their size, position and pixels, key presses, the mouse, the window
// manager's close request and the clipboard.
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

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

// The window's upper left corner in root (screen) coordinates, or nothing
// when it is gone.
struct ScreenPoint {
    int x;
    int y;
};
std::optional<ScreenPoint> windowOrigin(Display* display, Window window);

// Gives `window` the keyboard focus and presses and releases the key `keysym`
// through the XTEST extension, as a user's keyboard would; Shift is held
// around keys that need it (XK_question, XK_F, XK_Q, ...).
bool pressKey(Display* display, Window window, KeySym keysym);

// Closes the viewable window titled `title` (a message box, a dialog) with
// the key `keysym`: waits for it to appear, presses the key, then waits for
// the window itself to go. The key is pressed again only while the window
// is still there after a generous wait (a key that came before the toolkit
// listened), so no second key can reach another window on a slow machine.
// True when the window has gone within `timeoutMs`.
bool closeWindowWithKey(Display* display, const std::string& title, KeySym keysym, int timeoutMs);

// Moves the pointer through XTEST to (x, y) of `window` (from its upper left
// corner): one motion event.
bool movePointer(Display* display, Window window, int x, int y);

// Presses (`down`) or releases mouse button `button` (1 left, 2 middle,
// 3 right) through XTEST where the pointer is.
bool pressButton(Display* display, int button, bool down);

// Asks `window` to close the way a window manager does: a WM_DELETE_WINDOW
// client message.
bool requestClose(Display* display, Window window);

struct Rgb {
    unsigned char r, g, b;
};
// The colour of pixel (x, y) of `window`, y counted from the top; nothing
// when it cannot be read.
std::optional<Rgb> windowPixel(Display* display, Window window, int x, int y);

// All pixels of a window, rows from the top.
struct WindowImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // width x height
    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// The window's whole picture as the screen shows it; nothing when it cannot
// be read.
std::optional<WindowImage> grabWindow(Display* display, Window window);
// The rectangle of `width` x `height` pixels at (x, y) of the window; nothing
// when it cannot be read (also when it reaches outside the window).
std::optional<WindowImage> grabWindowArea(Display* display, Window window, int x, int y, int width, int height);

// The text of the CLIPBOARD selection on `display`, read with xclip; nothing
// when there is none or it did not come within `timeoutMs`.
std::optional<std::string> readClipboard(const std::string& display, int timeoutMs);

// Runs xdotool with `args` on `display` and waits for it: for what XTEST
// alone does not do simply, such as typing a text into a toolkit's dialog.
// True when it ran and succeeded.
bool runXdotool(const std::string& display, const std::vector<std::string>& args);
