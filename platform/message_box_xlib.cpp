// Message boxes in a build without GTK (ORBISK_GTK=OFF): the standard-error
// copy and the program's own plain X box on every screen.
#include "platform/message_box.h"

#include <cstdio>

#include "platform/xlib_message_box.h"

void showMessageBox(const char* caption, const char* text, MessageIcon) {
    if (!text) text = "";
    std::fputs(text, stderr);
    std::fflush(stderr);
    showXlibMessageBox(caption ? caption : "", text);
}
