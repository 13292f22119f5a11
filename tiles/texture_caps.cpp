#include "tiles/texture_caps.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "tiles/gl_strings.h"

namespace {

// Queried lazily: the tiles meet their first context long after start-up.
bool known = false;
TextureCaps current;

bool versionAtLeast(const char* version, int wantMajor, int wantMinor) {
    int major = 0, minor = 0;
    if (!version || std::sscanf(version, "%3d.%3d", &major, &minor) != 2) return false;
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

}  // namespace

TextureCaps textureCapsFrom(const char* version, const char* renderer, const char* extensions) {
    TextureCaps caps;
    caps.nonPowerOfTwo =
        versionAtLeast(version, 2, 0) || extensionListed(extensions, "GL_ARB_texture_non_power_of_two");
    caps.edgeClamp = versionAtLeast(version, 1, 2) || extensionListed(extensions, "GL_EXT_texture_edge_clamp") ||
                     extensionListed(extensions, "GL_SGIS_texture_edge_clamp");
    caps.softwareRenderer = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                                         std::strstr(renderer, "Software Rasterizer"));
    return caps;
}

GLint mipmapFilterFor(const TextureCaps& caps) {
    return caps.softwareRenderer ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
}

TextureCaps queryTextureCaps() { return textureCapsFrom(glText(GL_VERSION), glText(GL_RENDERER), glText(GL_EXTENSIONS)); }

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
