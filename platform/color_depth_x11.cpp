// Screen depth from the X server.
#include "platform/color_depth.h"

#include <X11/Xlib.h>

int screenColorDepth() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const int depth = DefaultDepth(display, DefaultScreen(display));
    XCloseDisplay(display);
    return depth;
}
