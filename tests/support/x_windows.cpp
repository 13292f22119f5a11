/*
 * Drives and inspects X11 windows for tests. It finds viewable windows by title by walking the
 * window tree, and sends synthetic keys, pointer motion and buttons through the XTest extension.
 * It asks windows to close with WM_DELETE_WINDOW and reads their pixels back as RGB. Calls that
 * may touch a vanished window run under IgnoredXErrors, which syncs and swaps in a do-nothing
 * error handler for their span. Clipboard reading and xdotool run as tied children with DISPLAY
 * set.
 */
#include "tests/support/x_windows.h"

#include <algorithm>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "tests/support/child_process.h"

namespace {

// A window may vanish between listing and asking; such errors are expected.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// This is a scoped guard. The first sync hands errors from earlier requests to the previous
// handler; the second delivers errors from the guarded requests to the ignoring handler before the
// previous one is restored.
class IgnoredXErrors {
public:
    explicit IgnoredXErrors(Display* display) : display_(display) {
        XSync(display_, False);
        previous_ = XSetErrorHandler(ignoreXError);
    }
    ~IgnoredXErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

std::string utf8Title(Display* display, Window window) {
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Asks for up to 1024 32-bit units of _NET_WM_NAME typed UTF8_STRING; any other type or format
    // leaves the title empty.
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (type == utf8 && format == 8) title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

bool titleMatches(const std::string& actual, const std::string& wanted, TitleMatch match) {
    if (match == TitleMatch::Exact) return actual == wanted;
    return actual.compare(0, wanted.size(), wanted) == 0;
}

// Searches depth first from `window`: a viewable window whose title matches is returned before its
// children are looked at. Children are tried in XQueryTree's order, bottom of the stack first, and
// 0 means none matched.
Window search(Display* display, Window window, const std::string& title, TitleMatch match) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
        titleMatches(windowTitle(display, window), title, match))
        return window;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = search(display, children[i], title, match);
    if (children) XFree(children);
    return found;
}

// Scales a masked channel to 0..255. For mask 0xF800 the shift is 11 and max is 31, so pixel
// 0x8000 gives 16 * 255 / 31 = 131.
unsigned channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

Rgb colourOf(Display* display, const XWindowAttributes& attributes, unsigned long pixel) {
    const Visual* visual = attributes.visual;
    // TrueColor and DirectColor visuals encode the channels in the pixel bits. Other visuals go
    // through the colormap, whose 16-bit components are cut to their high bytes.
    if (visual->c_class == TrueColor || visual->c_class == DirectColor)
        return Rgb{static_cast<unsigned char>(channel(pixel, visual->red_mask)),
                   static_cast<unsigned char>(channel(pixel, visual->green_mask)),
                   static_cast<unsigned char>(channel(pixel, visual->blue_mask))};
    XColor color{};
    color.pixel = pixel;
    XQueryColor(display, attributes.colormap, &color);
    return Rgb{static_cast<unsigned char>(color.red >> 8), static_cast<unsigned char>(color.green >> 8),
               static_cast<unsigned char>(color.blue >> 8)};
}

}  // namespace

XConnection::XConnection(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

XConnection::~XConnection() {
    if (display_) XCloseDisplay(display_);
}

std::string windowTitle(Display* display, Window window) {
    IgnoredXErrors guard(display);
    std::string title = utf8Title(display, window);
    if (!title.empty()) return title;
    char* name = nullptr;
    // Falls back to the legacy WM_NAME when _NET_WM_NAME gave nothing.
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

Window findWindowByTitle(Display* display, const std::string& title, TitleMatch match) {
    IgnoredXErrors guard(display);
    return search(display, DefaultRootWindow(display), title, match);
}

Window waitForWindow(Display* display, const std::string& title, int timeoutMs, TitleMatch match) {
    const long long deadline = monotonicMs() + timeoutMs;
    for (;;) {
        // Polls every 50 ms and returns 0 once the deadline passes with no match.
        if (Window w = findWindowByTitle(display, title, match)) return w;
        if (monotonicMs() >= deadline) return 0;
        usleep(50000);
    }
}

std::optional<WindowSize> windowSize(Display* display, Window window) {
    IgnoredXErrors guard(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    return WindowSize{attributes.width, attributes.height};
}

bool pressKey(Display* display, Window window, KeySym keysym) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) return false;
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0) return false;
    // A symbol on the key's second level ('?', 'F', 'Q') needs Shift.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym &&
                         XkbKeycodeToKeysym(display, code, 0, 1) == keysym;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (shifted && shift == 0) return false;
    {
        IgnoredXErrors guard(display);
        // Sets focus so the synthetic keys reach this window; an error from a window that cannot
        // take focus is ignored.
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    }
    // Shift is pressed before the key and released after it, as a user would do.
    if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
    return true;
}

bool closeWindowWithKey(Display* display, const std::string& title, KeySym keysym, int timeoutMs) {
    // How long the window has to answer one key before it is pressed again.
    constexpr int kAnswerMs = 5000;
    const long long deadline = monotonicMs() + timeoutMs;
    const Window window = waitForWindow(display, title, timeoutMs);
    if (!window) return false;
    // Each press gets up to 5 s, or whatever is left of the deadline, to make the window go before
    // the key is sent again. A window with the same title but a different id counts as closed.
    while (findWindowByTitle(display, title) == window && monotonicMs() < deadline) {
        if (!pressKey(display, window, keysym)) return false;
        for (const long long answer = monotonicMs() + kAnswerMs; monotonicMs() < std::min(answer, deadline);
             usleep(20000))
            if (findWindowByTitle(display, title) != window) return true;
    }
    return findWindowByTitle(display, title) != window;
}

std::optional<ScreenPoint> windowOrigin(Display* display, Window window) {
    IgnoredXErrors guard(display);
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    return ScreenPoint{x, y};
}

bool movePointer(Display* display, Window window, int x, int y) {
    const auto origin = windowOrigin(display, window);
    if (!origin) return false;
    // Motion is absolute on the screen, so the window's root offset is added: origin (100, 50)
    // plus (10, 20) gives (110, 70).
    XTestFakeMotionEvent(display, DefaultScreen(display), origin->x + x, origin->y + y, CurrentTime);
    XSync(display, False);
    return true;
}

bool pressButton(Display* display, int button, bool down) {
    // Presses or releases the button at the pointer's current position; always returns true.
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

// Sends the client message a window manager sends when a user closes a window; only windows
// listening for WM_DELETE_WINDOW act on it. True means the request was sent, not that the window
// closed.
bool requestClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    IgnoredXErrors guard(display);
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return sent != 0;
}

std::optional<Rgb> windowPixel(Display* display, Window window, int x, int y) {
    IgnoredXErrors guard(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    // XGetImage returns null when the area is not inside the window or the window is gone.
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    const Rgb rgb = colourOf(display, attributes, XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return rgb;
}

std::optional<WindowImage> grabWindow(Display* display, Window window) {
    const auto size = windowSize(display, window);
    if (!size) return std::nullopt;
    return grabWindowArea(display, window, 0, 0, size->width, size->height);
}

std::optional<WindowImage> grabWindowArea(Display* display, Window window, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    IgnoredXErrors guard(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    WindowImage result;
    result.width = width;
    result.height = height;
    result.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            result.pixels.push_back(colourOf(display, attributes, XGetPixel(image, column, row)));
    XDestroyImage(image);
    return result;
}

std::optional<std::string> readClipboard(const std::string& display, int timeoutMs) {
    int fds[2];
    // A pipe for xclip's standard output. It is close-on-exec so that other children do not hold
    // its write end and keep end of file from arriving.
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    SpawnOptions options;
    options.argv = {"xclip", "-o", "-selection", "clipboard"};
    options.env = environmentWithDisplay(display);
    options.stdoutFd = fds[1];
    const pid_t pid = spawnTiedChild(options);
    // The parent's copy of the write end must be closed, or read would never see end of file.
    close(fds[1]);
    if (pid <= 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string text;
    bool complete = false;
    const long long deadline = monotonicMs() + timeoutMs;
    for (;;) {
        const long long left = deadline - monotonicMs();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        // Waits at most the time left, so a hung xclip cannot stall the read past the deadline.
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End of file means xclip closed its output; a read error leaves the text incomplete.
            complete = n == 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    // xclip is killed only when the read did not finish, so the blocking waitpid below cannot hang
    // on it.
    if (!complete) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The text counts only when all of it was read and xclip exited with code 0.
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

bool runXdotool(const std::string& display, const std::vector<std::string>& args) {
    SpawnOptions options;
    options.argv = {"xdotool"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env = environmentWithDisplay(display);
    const pid_t pid = spawnTiedChild(options);
    if (pid <= 0) return false;
    int status = 0;
    // Waits without a time limit for xdotool to finish; success means a normal exit with code 0.
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
