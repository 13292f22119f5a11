// Message boxes through GTK 3's message dialog.
#include "platform/message_box.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// GTK and the libraries under it write their own warnings to stderr (the
// accessibility bus, themes, locales); the program's stderr carries only its
// messages, so everything GLib would log is dropped.
GLogWriterOutput dropLogMessage(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

// GTK draws only on true-colour visuals: on a screen whose default visual is
// a palette (an 8-bit display) its dialog is never mapped and gtk_dialog_run
// would wait for ever. Such a screen gets the standard-error copy alone.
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

bool toolkitReady() {
    static int state = -1;  // -1 not tried yet, 0 unavailable, 1 ready
    if (state >= 0) return state == 1;
    state = 0;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    if (!screenCanShowToolkit()) return false;
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    g_log_set_writer_func(dropLogMessage, nullptr, nullptr);
    // The program formats and scans numbers in the C locale; GTK must not switch it.
    gtk_disable_setlocale();
    gdk_set_allowed_backends("x11");
    if (gtk_init_check(nullptr, nullptr)) state = 1;
    return state == 1;
}

GtkMessageType messageTypeFor(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Stop: return GTK_MESSAGE_ERROR;
        case MessageIcon::Information: return GTK_MESSAGE_INFO;
        case MessageIcon::Warning: break;
    }
    return GTK_MESSAGE_WARNING;
}

// Wrapping would move carets away from the command-line columns they mark, so
// only texts with very long lines (extension lists) are wrapped.
bool hasLongLine(const char* text) {
    size_t run = 0;
    for (const char* p = text; *p; ++p) {
        run = (*p == '\n') ? 0 : run + 1;
        if (run > 160) return true;
    }
    return false;
}

void styleLabels(GtkWidget* dialog, const char* text) {
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    const bool wrap = hasLongLine(text);
    for (GList* it = children; it; it = it->next) {
        if (!GTK_IS_LABEL(it->data)) continue;
        GtkLabel* label = GTK_LABEL(it->data);
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_family_new("monospace"));
        gtk_label_set_attributes(label, attrs);
        pango_attr_list_unref(attrs);
        gtk_label_set_line_wrap(label, wrap);
        if (wrap) {
            gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
            gtk_label_set_max_width_chars(label, 100);
        }
        gtk_label_set_selectable(label, TRUE);
    }
    g_list_free(children);
}

}  // namespace

void showMessageBox(const char* caption, const char* text, MessageIcon icon) {
    if (!text) text = "";
    std::fputs(text, stderr);
    std::fflush(stderr);
    if (!toolkitReady()) return;

    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, messageTypeFor(icon), GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(dialog), caption ? caption : "");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    styleLabels(dialog, text);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Let the X server see the box go before the caller carries on (or exits).
    while (gtk_events_pending()) gtk_main_iteration();
    gdk_display_flush(gdk_display_get_default());
}
