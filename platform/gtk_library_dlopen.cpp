// GTK 3 through dlopen: the library and the ones it needs are mapped only
// when the first box or dialog is shown.
#include "platform/gtk_library.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>

namespace {

constexpr const char kGtkSoname[] = "libgtk-3.so.0";

// GTK and the libraries under it write their own warnings to stderr (the
// accessibility bus, themes, locales); the program's stderr carries only its
// messages, so everything GLib would log is dropped.
GLogWriterOutput dropLogMessage(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

// GTK draws only on true-colour visuals: on a screen whose default visual is
// a palette (an 8-bit display) its dialog is never mapped and gtk_dialog_run
// would wait for ever.
bool screenCanShowToolkit() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    const int visualClass = visual->c_class;
    const bool usable = DefaultDepth(display, screen) >= 15 && (visualClass == TrueColor || visualClass == DirectColor);
    XCloseDisplay(display);
    return usable;
}

// Every function of the table, or false when one is missing (a GTK older
// than the one the program was built with).
bool resolve(void* library, GtkLibrary& gtk) {
    bool complete = true;
#define ORBISK_GTK_RESOLVE(name)                                                  \
    gtk.name = reinterpret_cast<decltype(gtk.name)>(dlsym(library, #name));      \
    complete = complete && gtk.name != nullptr;
    ORBISK_GTK_FUNCTIONS(ORBISK_GTK_RESOLVE)
#undef ORBISK_GTK_RESOLVE
    return complete;
}

const GtkLibrary* load() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return nullptr;
    if (!screenCanShowToolkit()) return nullptr;
    // The library stays for the rest of the process: GTK cannot be unloaded.
    void* library = dlopen(kGtkSoname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) return nullptr;
    static GtkLibrary gtk;
    if (!resolve(library, gtk)) return nullptr;
    // Without a session bus the accessibility bridge would only warn.
    setenv("NO_AT_BRIDGE", "1", 1);
    gtk.g_log_set_writer_func(dropLogMessage, nullptr, nullptr);
    // The program formats and scans numbers in the C locale; GTK must not switch it.
    gtk.gtk_disable_setlocale();
    gtk.gdk_set_allowed_backends("x11");
    if (!gtk.gtk_init_check(nullptr, nullptr)) return nullptr;
    return &gtk;
}

}  // namespace

const GtkLibrary* gtkLibrary() {
    static const GtkLibrary* const loaded = load();
    return loaded;
}
