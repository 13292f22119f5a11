// The driver's graphics memory, asked of the test's real context. Mesa's
// llvmpipe answers GLX_MESA_query_renderer with the machine's memory and
// says it is not accelerated.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/gl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/support/gl_test_context.h"
#include "tiles/video_memory.h"

namespace {

TEST(QueryVideoMemory, SoftwareRendererTellsTheMachinesMemory) {
    REQUIRE_GL_CONTEXT();
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer.find("llvmpipe") == std::string::npos) GTEST_SKIP() << "not Mesa's llvmpipe: " << renderer;
    const VideoMemory memory = queryVideoMemory();
    EXPECT_TRUE(memory.software);
    ASSERT_EQ(memory.query, VideoMemoryQuery::MesaRenderer);
    ASSERT_TRUE(memory.bytes);
    // Mesa gives whole MB of the physical memory, rounded down.
    const uint64_t physical =
        static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    EXPECT_LE(*memory.bytes, physical);
    EXPECT_GT(*memory.bytes + (uint64_t{1} << 20), physical);
    EXPECT_EQ(*memory.bytes % (uint64_t{1} << 20), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the queries left an error behind";
}

TEST(QueryVideoMemory, QueryNames) {
    EXPECT_STREQ(videoMemoryQueryName(VideoMemoryQuery::MesaRenderer), "GLX_MESA_query_renderer");
    EXPECT_STREQ(videoMemoryQueryName(VideoMemoryQuery::NvidiaInfo), "GL_NVX_gpu_memory_info");
    EXPECT_STREQ(videoMemoryQueryName(VideoMemoryQuery::AtiInfo), "GL_ATI_meminfo");
    EXPECT_STREQ(videoMemoryQueryName(VideoMemoryQuery::Nothing), "none");
}

}  // namespace
