#pragma once
// What the OpenGL driver tells of the graphics memory textures live in, for
// the texture budget (stream/memory_budget.h).
#include <cstdint>
#include <optional>

// Which query gave the driver's figure.
enum class VideoMemoryQuery {
    Nothing,       // the driver gave none
    MesaRenderer,  // GLX_MESA_query_renderer: the video memory, in MB
    NvidiaInfo,    // GL_NVX_gpu_memory_info: the dedicated video memory, in kB
    AtiInfo,       // GL_ATI_meminfo: the texture memory free now, in kB
};

struct VideoMemory {
    std::optional<uint64_t> bytes;  // the driver's figure in bytes; missing when it gave none
    VideoMemoryQuery query = VideoMemoryQuery::Nothing;
    // The renderer draws on the CPU (llvmpipe, softpipe, the old software
    // rasterizer): its textures live in the system's memory.
    bool software = false;
};

// The graphics memory of the driver behind the current context, asked in
// this order: GLX_MESA_query_renderer, GL_NVX_gpu_memory_info,
// GL_ATI_meminfo; software when the renderer says it is not accelerated or
// its name is a software renderer's. Main thread, context current: call
// once after the window's context exists.
VideoMemory queryVideoMemory();

// The name of each query ("GLX_MESA_query_renderer", ...; "none").
const char* videoMemoryQueryName(VideoMemoryQuery query);
