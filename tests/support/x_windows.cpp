#include "tests/support/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <vector>

#include "tests/support/child_process.h"

namespace {

// A window may vanish between listing and asking; such errors are expected.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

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

unsigned channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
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
    {
        IgnoredXErrors guard(display);
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    return true;
}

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
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const Visual* visual = attributes.visual;
    Rgb rgb{};
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        rgb = Rgb{static_cast<unsigned char>(channel(pixel, visual->red_mask)),
                  static_cast<unsigned char>(channel(pixel, visual->green_mask)),
                  static_cast<unsigned char>(channel(pixel, visual->blue_mask))};
    } else {
        XColor color{};
        color.pixel = pixel;
        XQueryColor(display, attributes.colormap, &color);
        rgb = Rgb{static_cast<unsigned char>(color.red >> 8), static_cast<unsigned char>(color.green >> 8),
                  static_cast<unsigned char>(color.blue >> 8)};
    }
    XDestroyImage(image);
    return rgb;
}
