// The message box as one plain X window: black on white, which every visual
// has (BlackPixel and WhitePixel exist in every default colormap), text in
// the core "fixed" font, which every X server has, and a button drawn by
// hand. Its own display connection, so it works before and besides GLUT's.
#include "platform/xlib_message_box.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kMargin = 16;
constexpr int kLineGap = 2;
constexpr int kButtonMinWidth = 80;
constexpr int kButtonPadding = 10;
constexpr int kMinWidth = 240;
constexpr int kTabStop = 8;
constexpr const char kButtonLabel[] = "OK";

// The box is the only thing the user can do while it is up; an error of
// its own requests (the focus refused by a window manager, the window gone
// before it could be focused) must not end the program the way Xlib's
// default handler would.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The text as the lines the box shows: tabs expanded to stops of eight,
// carriage returns dropped, lines longer than `maxColumns` broken, at most
// `maxLines` lines (the last of a cut text ends in "...").
std::vector<std::string> layOutLines(const char* text, size_t maxColumns, size_t maxLines) {
    std::vector<std::string> lines(1);
    for (const char* p = text; *p; ++p) {
        std::string& line = lines.back();
        if (*p == '\n') {
            lines.emplace_back();
        } else if (*p == '\t') {
            do line += ' ';
            while (line.size() % kTabStop != 0 && line.size() < maxColumns);
        } else if (*p != '\r') {
            line += *p;
        }
        if (lines.back().size() >= maxColumns && p[1] != '\n' && p[1] != '\0') lines.emplace_back();
    }
    // A text ends with its line break; that makes no line of its own.
    while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        lines.back() = "...";
    }
    return lines;
}

struct Layout {
    std::vector<std::string> lines;
    int width = 0;
    int height = 0;
    int lineHeight = 0;
    int ascent = 0;
    XRectangle button{};
};

Layout layOut(const XFontStruct* font, const char* text, int screenWidth, int screenHeight) {
    Layout layout;
    layout.ascent = font->ascent;
    layout.lineHeight = font->ascent + font->descent + kLineGap;
    const int charWidth = std::max(1, static_cast<int>(font->max_bounds.width));
    const int buttonHeight = font->ascent + font->descent + 2 * kButtonPadding;
    const int usableWidth = std::max(charWidth, screenWidth - 4 * kMargin);
    const int usableHeight = std::max(layout.lineHeight, screenHeight - 5 * kMargin - buttonHeight);
    layout.lines = layOutLines(text, static_cast<size_t>(usableWidth / charWidth),
                               static_cast<size_t>(std::max(1, usableHeight / layout.lineHeight)));

    int textWidth = 0;
    for (const std::string& line : layout.lines)
        textWidth = std::max(textWidth, XTextWidth(const_cast<XFontStruct*>(font), line.data(),
                                                   static_cast<int>(line.size())));
    const int labelWidth =
        XTextWidth(const_cast<XFontStruct*>(font), kButtonLabel, static_cast<int>(std::strlen(kButtonLabel)));
    const int buttonWidth = std::max(kButtonMinWidth, labelWidth + 2 * kButtonPadding);
    layout.width = std::max({kMinWidth, textWidth + 2 * kMargin, buttonWidth + 2 * kMargin});
    const int textHeight = static_cast<int>(layout.lines.size()) * layout.lineHeight;
    layout.height = kMargin + textHeight + kMargin + buttonHeight + kMargin;
    layout.button.x = static_cast<short>((layout.width - buttonWidth) / 2);
    layout.button.y = static_cast<short>(layout.height - kMargin - buttonHeight);
    layout.button.width = static_cast<unsigned short>(buttonWidth);
    layout.button.height = static_cast<unsigned short>(buttonHeight);
    return layout;
}

bool insideButton(const Layout& layout, int x, int y) {
    const XRectangle& b = layout.button;
    return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
}

void draw(Display* display, Window window, GC gc, const XFontStruct* font, const Layout& layout, bool pressed) {
    const int screen = DefaultScreen(display);
    const unsigned long black = BlackPixel(display, screen), white = WhitePixel(display, screen);
    XSetForeground(display, gc, white);
    XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(layout.width),
                   static_cast<unsigned>(layout.height));
    XSetForeground(display, gc, black);
    int baseline = kMargin + layout.ascent;
    for (const std::string& line : layout.lines) {
        XDrawString(display, window, gc, kMargin, baseline, line.data(), static_cast<int>(line.size()));
        baseline += layout.lineHeight;
    }
    // The default button: a double frame, filled while the mouse holds it.
    const XRectangle& b = layout.button;
    if (pressed) XFillRectangle(display, window, gc, b.x, b.y, b.width, b.height);
    XDrawRectangle(display, window, gc, b.x, b.y, b.width - 1u, b.height - 1u);
    XDrawRectangle(display, window, gc, b.x + 2, b.y + 2, b.width - 5u, b.height - 5u);
    const int labelLength = static_cast<int>(std::strlen(kButtonLabel));
    const int labelWidth = XTextWidth(const_cast<XFontStruct*>(font), kButtonLabel, labelLength);
    if (pressed) XSetForeground(display, gc, white);
    XDrawString(display, window, gc, b.x + (b.width - labelWidth) / 2,
                b.y + (b.height - font->ascent - font->descent) / 2 + font->ascent, kButtonLabel, labelLength);
}

void nameWindow(Display* display, Window window, const char* caption) {
    XStoreName(display, window, caption);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption), static_cast<int>(std::strlen(caption)));
    char resName[] = "orbisk", resClass[] = "Orbisk";
    XClassHint classHint{resName, resClass};
    XSetClassHint(display, window, &classHint);
}

// A window manager is told: a dialog, above other windows, of a fixed size,
// closed through WM_DELETE_WINDOW.
void describeToWindowManager(Display* display, Window window, const Layout& layout, Atom deleteWindow) {
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = layout.width;
        hints->min_height = hints->max_height = layout.height;
        XSetWMNormalHints(display, window, hints);
        XFree(hints);
    }
    const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&above), 1);
}

bool dismissingKey(XKeyEvent& event) {
    KeySym key = NoSymbol;
    char ignored[8];
    XLookupString(&event, ignored, sizeof ignored, &key, nullptr);
    return key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
}

// Runs the box's events until it is dismissed.
void runBox(Display* display, Window window, GC gc, const XFontStruct* font, const Layout& layout,
            Atom deleteWindow) {
    bool pressed = false;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case MapNotify:
                // The keys belong to the box from the moment it shows.
                XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
                break;
            case Expose:
                if (event.xexpose.count == 0) draw(display, window, gc, font, layout, pressed);
                break;
            case KeyPress:
                if (dismissingKey(event.xkey)) return;
                break;
            case ButtonPress:
                if (event.xbutton.button == Button1 && insideButton(layout, event.xbutton.x, event.xbutton.y)) {
                    pressed = true;
                    draw(display, window, gc, font, layout, pressed);
                }
                break;
            case ButtonRelease:
                if (event.xbutton.button == Button1 && pressed) {
                    if (insideButton(layout, event.xbutton.x, event.xbutton.y)) return;
                    pressed = false;
                    draw(display, window, gc, font, layout, pressed);
                }
                break;
            case ClientMessage:
                if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) return;
                break;
            default: break;
        }
    }
}

}  // namespace

bool showXlibMessageBox(const char* caption, const char* text) {
    if (!caption) caption = "";
    if (!text) text = "";
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XErrorHandler previousHandler = XSetErrorHandler(ignoreXError);

    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XFontStruct* font = XLoadQueryFont(display, "fixed");
    // Without "fixed" (a server with an odd font path) the server's default
    // font, which every new GC starts with, still draws.
    const bool ownFont = font != nullptr;
    if (!font) font = XQueryFont(display, XGContextFromGC(DefaultGC(display, screen)));
    if (!font) {
        XSetErrorHandler(previousHandler);
        XCloseDisplay(display);
        return false;
    }
    const Layout layout = layOut(font, text, DisplayWidth(display, screen), DisplayHeight(display, screen));
    const int x = std::max(0, (DisplayWidth(display, screen) - layout.width) / 2);
    const int y = std::max(0, (DisplayHeight(display, screen) - layout.height) / 2);
    const Window window =
        XCreateSimpleWindow(display, root, x, y, static_cast<unsigned>(layout.width),
                            static_cast<unsigned>(layout.height), 1, BlackPixel(display, screen),
                            WhitePixel(display, screen));
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    nameWindow(display, window, caption);
    describeToWindowManager(display, window, layout, deleteWindow);
    XSelectInput(display, window,
                 ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    GC gc = XCreateGC(display, window, 0, nullptr);
    if (ownFont) XSetFont(display, gc, font->fid);
    XMapRaised(display, window);

    runBox(display, window, gc, font, layout, deleteWindow);

    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    if (ownFont)
        XFreeFont(display, font);
    else
        XFreeFontInfo(nullptr, font, 1);
    // Closing the connection waits for the server to take the window away
    // before the caller carries on (or exits).
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    return true;
}
