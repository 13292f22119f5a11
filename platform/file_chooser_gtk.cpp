// The file chooser: GTK 3's file chooser dialog, loaded when first needed.
#include "platform/file_chooser.h"

#include <cctype>

#include "platform/gtk_library.h"

namespace {

// GTK 3's patterns match case by case: "jpg" becomes "*.[jJ][pP][gG]" so
// that "PANO.JPG" is listed too.
std::string patternForExtension(const std::string& extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// The chooser is a C struct that implements the file-chooser interface; the
// cast macros would call into GTK by link and give the same pointer back.
template <typename To, typename From>
To* as(From* object) {
    return reinterpret_cast<To*>(object);
}

void addFilters(const GtkLibrary& gtk, GtkFileChooser* chooser, const FileKinds& kinds) {
    GtkFileFilter* listed = gtk.gtk_file_filter_new();
    gtk.gtk_file_filter_set_name(listed, kinds.label.c_str());
    for (const std::string& extension : kinds.extensions)
        gtk.gtk_file_filter_add_pattern(listed, patternForExtension(extension).c_str());
    for (const std::string& type : kinds.mimeTypes) gtk.gtk_file_filter_add_mime_type(listed, type.c_str());
    // The chooser takes the filters' floating references.
    gtk.gtk_file_chooser_add_filter(chooser, listed);
    GtkFileFilter* all = gtk.gtk_file_filter_new();
    gtk.gtk_file_filter_set_name(all, "All files");
    gtk.gtk_file_filter_add_pattern(all, "*");
    gtk.gtk_file_chooser_add_filter(chooser, all);
}

}  // namespace

std::string chooseFileToOpen(const char* title, const char* startFolder, const FileKinds& kinds) {
    const GtkLibrary* gtk = gtkLibrary();
    if (!gtk) return {};
    GtkWidget* dialog =
        gtk->gtk_file_chooser_dialog_new(title ? title : "", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                         GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = as<GtkFileChooser>(dialog);
    // Only files the viewer can open by name: no remote locations.
    gtk->gtk_file_chooser_set_local_only(chooser, TRUE);
    if (startFolder && *startFolder) gtk->gtk_file_chooser_set_current_folder(chooser, startFolder);
    addFilters(*gtk, chooser, kinds);
    gtk->gtk_dialog_set_default_response(as<GtkDialog>(dialog), GTK_RESPONSE_ACCEPT);
    gtk->gtk_window_set_position(as<GtkWindow>(dialog), GTK_WIN_POS_CENTER);
    gtk->gtk_window_set_keep_above(as<GtkWindow>(dialog), TRUE);

    std::string chosen;
    if (gtk->gtk_dialog_run(as<GtkDialog>(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk->gtk_file_chooser_get_filename(chooser)) {
            chosen = name;
            gtk->g_free(name);
        }
    }
    gtk->gtk_widget_destroy(dialog);
    // Let the X server see the chooser go before the caller draws again.
    while (gtk->gtk_events_pending()) gtk->gtk_main_iteration();
    gtk->gdk_display_flush(gtk->gdk_display_get_default());
    return chosen;
}
