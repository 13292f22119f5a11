/*
 * Turns glGetString results into char text and tests whole-word membership in blank-separated
 * extension lists.
 */
#include "tiles/gl_strings.h"

#include <cstring>

const char* glText(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }

bool extensionListed(const char* list, const char* name) {
    if (!list) return false;
    const size_t length = std::strlen(name);
    // Restarting at at + 1 finds later occurrences after one rejected as a prefix of a longer
    // name.
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}
