#pragma once
// Publishing a short text on the window that has the current OpenGL context,
// where other X clients can read it (a window property).
#include <string>

// Sets the property `name` (created when missing) of the X window the current
// GLX context draws to, as a STRING holding `text`, and sends the request at
// once. Nothing when no context is current. Main thread only.
void setCurrentWindowProperty(const char* name, const std::string& text);
