// The driver's graphics memory through the GLX and GL extensions that tell it.
#include "tiles/video_memory.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glext.h>
#include <GL/glxext.h>

#include "tiles/gl_strings.h"
#include "tiles/texture_caps.h"

namespace {

constexpr uint64_t kKilobyte = 1024;
constexpr uint64_t kMegabyte = 1024 * 1024;

using QueryRendererInteger = Bool (*)(int attribute, unsigned int* value);

// The Mesa renderer query of the current context, or null where the GLX
// server or library lacks it.
QueryRendererInteger mesaRendererQuery() {
    Display* display = glXGetCurrentDisplay();
    if (!display || !glXGetCurrentContext()) return nullptr;
    const char* glxExtensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!extensionListed(glxExtensions, "GLX_MESA_query_renderer")) return nullptr;
    return reinterpret_cast<QueryRendererInteger>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXQueryCurrentRendererIntegerMESA")));
}

// A GL integer in `unit` bytes, when the query leaves a positive number.
std::optional<uint64_t> glFigure(GLenum name, uint64_t unit) {
    // GL_TEXTURE_FREE_MEMORY_ATI fills four values; the first is the one.
    GLint values[4] = {};
    // An error left by earlier calls must not be taken for this query's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glGetIntegerv(name, values);
    if (glGetError() != GL_NO_ERROR || values[0] <= 0) return std::nullopt;
    return static_cast<uint64_t>(values[0]) * unit;
}

}  // namespace

VideoMemory queryVideoMemory() {
    VideoMemory memory;
    const char* renderer = glText(GL_RENDERER);
    const char* extensions = glText(GL_EXTENSIONS);
    memory.software = textureCapsFrom(nullptr, renderer, nullptr).softwareRenderer;
    if (const QueryRendererInteger query = mesaRendererQuery()) {
        unsigned int values[3] = {};
        if (query(GLX_RENDERER_ACCELERATED_MESA, values) && values[0] == 0) memory.software = true;
        unsigned int megabytes[3] = {};
        if (query(GLX_RENDERER_VIDEO_MEMORY_MESA, megabytes) && megabytes[0] > 0) {
            memory.bytes = static_cast<uint64_t>(megabytes[0]) * kMegabyte;
            memory.query = VideoMemoryQuery::MesaRenderer;
            return memory;
        }
    }
    if (extensionListed(extensions, "GL_NVX_gpu_memory_info")) {
        memory.bytes = glFigure(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, kKilobyte);
        if (memory.bytes) {
            memory.query = VideoMemoryQuery::NvidiaInfo;
            return memory;
        }
    }
    if (extensionListed(extensions, "GL_ATI_meminfo")) {
        memory.bytes = glFigure(GL_TEXTURE_FREE_MEMORY_ATI, kKilobyte);
        if (memory.bytes) memory.query = VideoMemoryQuery::AtiInfo;
    }
    return memory;
}

const char* videoMemoryQueryName(VideoMemoryQuery query) {
    switch (query) {
        case VideoMemoryQuery::MesaRenderer: return "GLX_MESA_query_renderer";
        case VideoMemoryQuery::NvidiaInfo: return "GL_NVX_gpu_memory_info";
        case VideoMemoryQuery::AtiInfo: return "GL_ATI_meminfo";
        case VideoMemoryQuery::Nothing: break;
    }
    return "none";
}
