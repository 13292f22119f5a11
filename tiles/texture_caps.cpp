#include "tiles/texture_caps.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

namespace {

// Queried lazily: the tiles meet their first context long after start-up.
bool known = false;
TextureCaps current;

bool versionAtLeast(int wantMajor, int wantMinor) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (!version || std::sscanf(version, "%3d.%3d", &major, &minor) != 2) return false;
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

// Whole-word match: one extension's name can be the start of another's.
bool hasExtension(const char* name) {
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!list) return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

TextureCaps queryTextureCaps() {
    TextureCaps caps;
    caps.nonPowerOfTwo = versionAtLeast(2, 0) || hasExtension("GL_ARB_texture_non_power_of_two");
    caps.edgeClamp =
        versionAtLeast(1, 2) || hasExtension("GL_EXT_texture_edge_clamp") || hasExtension("GL_SGIS_texture_edge_clamp");
    return caps;
}

const TextureCaps& textureCaps() {
    // Without a current context GL answers nothing; what it cannot say now
    // is asked again on the next call rather than kept as "cannot".
    if (!known && glGetString(GL_VERSION)) setTextureCaps(queryTextureCaps());
    return current;
}

void setTextureCaps(const TextureCaps& caps) {
    current = caps;
    known = true;
}
