#include "diag/system_info.h"

#include <GL/gl.h>

#include <cstdio>

#include "diag/message_output.h"
#include "platform/clipboard.h"
#include "platform/color_depth.h"

void formatOsVersion(const SystemName& system, char* out, size_t capacity) {
    if (capacity == 0) return;
    // A kernel name too long for the line is cut; the line stays terminated.
    if (std::snprintf(out, capacity, "%s %d.%d (Build %d)", system.name, system.major, system.minor, system.build) < 0)
        out[0] = '\0';
}

const char* osVersionText() {
    static char text[64];
    SystemName system{};
    if (!querySystemName(system)) return nullptr;
    formatOsVersion(system, text, sizeof text);
    return text;
}

void formatSystemInfo(const SystemInfoFields& f, char* out, size_t capacity) {
    if (capacity == 0) return;
    char pixelFormat[160];
    // Sums in long long: four driver values can never overflow them. The
    // buffer holds the line with every number at its widest.
    const long long colorBits = static_cast<long long>(f.red) + f.green + f.blue + f.alpha;
    const long long accumBits = static_cast<long long>(f.accumRed) + f.accumGreen + f.accumBlue + f.accumAlpha;
    std::snprintf(pixelFormat, sizeof pixelFormat,
                  "%lld\t(red=%d green=%d blue=%d alpha=%d depth=%d stencil=%d accum=%lld)", colorBits, f.red, f.green,
                  f.blue, f.alpha, f.depth, f.stencil, accumBits);
    // The report never grows past 1023 characters, however long the
    // extension list is; the lines after the cut are lost.
    const size_t limit = capacity < kSystemInfoMaxLength + 1 ? capacity : kSystemInfoMaxLength + 1;
    std::snprintf(out, limit,
                  "System:\t\t%s\r\n\r\nVendor:\t\t%s\r\nRenderer:\t\t%s\t(Version %s)\r\n\r\nExtensions:\r\n%s\r\n\r\n"
                  "max. TextureSize:\t%d\r\nBitdepth from GDI:\t%d\r\nBitdepth from GL\t%s",
                  f.os, f.vendor, f.renderer, f.version, f.extensions, f.maxTextureSize, f.desktopDepth, pixelFormat);
}

bool buildSystemInfo(char* out, size_t capacity) {
    SystemInfoFields f{};
    f.os = osVersionText();
    f.vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    f.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    f.version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    f.extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!f.os || !f.vendor || !f.renderer || !f.version || !f.extensions) return false;
    f.desktopDepth = screenColorDepth();
    const struct {
        GLenum name;
        int* value;
    } bits[] = {
        {GL_RED_BITS, &f.red},           {GL_GREEN_BITS, &f.green},
        {GL_BLUE_BITS, &f.blue},         {GL_ALPHA_BITS, &f.alpha},
        {GL_DEPTH_BITS, &f.depth},       {GL_STENCIL_BITS, &f.stencil},
        {GL_ACCUM_RED_BITS, &f.accumRed}, {GL_ACCUM_GREEN_BITS, &f.accumGreen},
        {GL_ACCUM_BLUE_BITS, &f.accumBlue}, {GL_ACCUM_ALPHA_BITS, &f.accumAlpha},
    };
    for (const auto& b : bits) {
        GLint v = 0;
        glGetIntegerv(b.name, &v);
        *b.value = v;
    }
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    f.maxTextureSize = maxTexture;
    formatSystemInfo(f, out, capacity);
    return true;
}

void copyToClipboard(const char* text) {
    switch (copyTextToClipboard(text)) {
        case ClipboardResult::Ok: return;
        case ClipboardResult::Refused: break;
    }
    // The report was shown already; only the copy is missing, which is no
    // reason to end the viewer.
    recoverableErrorOutput("Error: Could not copy data to clipboard.");
}
