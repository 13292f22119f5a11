#pragma once
// The driver's strings (glGetString) and the blank-separated lists of names
// that the extension strings of GL and GLX are.
#include <GL/gl.h>

// glGetString(name) as text; null without a current context or for a name
// the driver does not know.
const char* glText(GLenum name);

// Whether the blank-separated `list` (null: empty) holds `name` as a whole
// word: one extension's name can be the start of another's.
bool extensionListed(const char* list, const char* name);
