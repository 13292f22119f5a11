// Message boxes through GTK 3's message dialog, loaded when the first box is
// shown; a plain X window of our own where GTK cannot draw or is missing.
#include "platform/message_box.h"

#include <cstdio>

#include "platform/gtk_library.h"
#include "platform/xlib_message_box.h"

namespace {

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

// GTK's cast macros would call into the library by link; its widgets are C
// structs whose first member is their parent class, so a plain cast is what
// the macros do once their checks pass.
template <typename To, typename From>
To* as(From* object) {
    return reinterpret_cast<To*>(object);
}

void styleLabels(const GtkLibrary& gtk, GtkWidget* dialog, const char* text) {
    GtkWidget* area = gtk.gtk_message_dialog_get_message_area(as<GtkMessageDialog>(dialog));
    GList* children = gtk.gtk_container_get_children(as<GtkContainer>(area));
    const bool wrap = hasLongLine(text);
    const GType labelType = gtk.gtk_label_get_type();
    for (GList* it = children; it; it = it->next) {
        if (!gtk.g_type_check_instance_is_a(static_cast<GTypeInstance*>(it->data), labelType)) continue;
        GtkLabel* label = static_cast<GtkLabel*>(it->data);
        PangoAttrList* attrs = gtk.pango_attr_list_new();
        gtk.pango_attr_list_insert(attrs, gtk.pango_attr_family_new("monospace"));
        gtk.gtk_label_set_attributes(label, attrs);
        gtk.pango_attr_list_unref(attrs);
        gtk.gtk_label_set_line_wrap(label, wrap);
        if (wrap) {
            gtk.gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
            gtk.gtk_label_set_max_width_chars(label, 100);
        }
        gtk.gtk_label_set_selectable(label, TRUE);
    }
    gtk.g_list_free(children);
}

void showGtkBox(const GtkLibrary& gtk, const char* caption, const char* text, MessageIcon icon) {
    GtkWidget* dialog =
        gtk.gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, messageTypeFor(icon), GTK_BUTTONS_OK, "%s", text);
    GtkWindow* window = as<GtkWindow>(dialog);
    gtk.gtk_window_set_title(window, caption);
    gtk.gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk.gtk_window_set_keep_above(window, TRUE);
    styleLabels(gtk, dialog, text);
    gtk.gtk_dialog_run(as<GtkDialog>(dialog));
    gtk.gtk_widget_destroy(dialog);
    // Let the X server see the box go before the caller carries on (or exits).
    while (gtk.gtk_events_pending()) gtk.gtk_main_iteration();
    gtk.gdk_display_flush(gtk.gdk_display_get_default());
}

}  // namespace

void showMessageBox(const char* caption, const char* text, MessageIcon icon) {
    if (!text) text = "";
    if (!caption) caption = "";
    std::fputs(text, stderr);
    std::fflush(stderr);
    if (const GtkLibrary* gtk = gtkLibrary())
        showGtkBox(*gtk, caption, text, icon);
    else
        showXlibMessageBox(caption, text);
}
