#pragma once
// GTK 3, loaded into the process the first time a box or dialog needs it.
// Most runs never show one, and linking the toolkit's tree of some eighty
// libraries would make every start pay for loading them. Only GTK's types
// come from its headers: every function is looked up by name in the library
// loaded at run time, with the type its header declares, so a mismatch is a
// compile error and nothing of GTK is linked.
#include <gtk/gtk.h>

// The GTK, GDK, GLib and Pango functions the platform's boxes and dialogs
// call. Each member is named and typed as the function it points to.
#define ORBISK_GTK_FUNCTIONS(X)                 \
    X(g_log_set_writer_func)                    \
    X(gtk_disable_setlocale)                    \
    X(gdk_set_allowed_backends)                 \
    X(gtk_init_check)                           \
    X(g_type_check_instance_is_a)               \
    X(g_list_free)                              \
    X(g_free)                                   \
    X(pango_attr_list_new)                      \
    X(pango_attr_list_insert)                   \
    X(pango_attr_list_unref)                    \
    X(pango_attr_family_new)                    \
    X(gdk_display_get_default)                  \
    X(gdk_display_flush)                        \
    X(gtk_events_pending)                       \
    X(gtk_main_iteration)                       \
    X(gtk_widget_destroy)                       \
    X(gtk_window_set_title)                     \
    X(gtk_window_set_position)                  \
    X(gtk_window_set_keep_above)                \
    X(gtk_dialog_run)                           \
    X(gtk_dialog_set_default_response)          \
    X(gtk_container_get_children)               \
    X(gtk_label_get_type)                       \
    X(gtk_label_set_attributes)                 \
    X(gtk_label_set_line_wrap)                  \
    X(gtk_label_set_line_wrap_mode)             \
    X(gtk_label_set_max_width_chars)            \
    X(gtk_label_set_selectable)                 \
    X(gtk_message_dialog_new)                   \
    X(gtk_message_dialog_get_message_area)      \
    X(gtk_file_chooser_dialog_new)              \
    X(gtk_file_chooser_set_current_folder)      \
    X(gtk_file_chooser_set_local_only)          \
    X(gtk_file_chooser_add_filter)              \
    X(gtk_file_chooser_get_filename)            \
    X(gtk_file_filter_new)                      \
    X(gtk_file_filter_set_name)                 \
    X(gtk_file_filter_add_pattern)              \
    X(gtk_file_filter_add_mime_type)

struct GtkLibrary {
#define ORBISK_GTK_MEMBER(name) decltype(&::name) name;
    ORBISK_GTK_FUNCTIONS(ORBISK_GTK_MEMBER)
#undef ORBISK_GTK_MEMBER
};

// Loads GTK 3 and starts it on the display named by $DISPLAY, the first time
// it is called (main thread only); later calls give the first call's answer.
// Returns the table of the toolkit's functions, owned by the process and
// valid until exit, or null when there is no display, the screen's default
// visual is not true colour of 15 bits or more (GTK draws nothing there), the
// library or one of its functions is missing, or GTK would not start. GLib's
// log output is silenced, the C locale is kept and only the X11 backend is
// allowed.
const GtkLibrary* gtkLibrary();
