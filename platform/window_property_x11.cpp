// Window properties through the display and drawable of the current GLX
// context: freeglut does not hand out its own, and the GLX ones are the same.
#include "platform/window_property.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <climits>

void setCurrentWindowProperty(const char* name, const std::string& text) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable || text.size() > static_cast<size_t>(INT_MAX)) return;
    const Atom property = XInternAtom(display, name, False);
    XChangeProperty(display, drawable, property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // The frame went out with the swap; the text must follow it now, not
    // whenever the connection is next flushed.
    XFlush(display);
}
