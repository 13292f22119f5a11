// The system-information report: its layout, its 1023-character cut, a
// report built from a real OpenGL context, and the clipboard copy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/gl.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag/message_output.h"
#include "diag/system_info.h"
#include "platform/color_depth.h"
#include "tests/support/captured_messages.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_server.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

// SystemName holds the name, major, minor and build, in that order: {"Linux", 5, 10, 197} prints
// as "Linux 5.10 (Build 197)".
TEST(FormatOsVersion, NameVersionAndBuild) {
    const struct {
        SystemName system;
        const char* expected;
    } cases[] = {
        {{"Linux", 6, 1, 0}, "Linux 6.1 (Build 0)"},
        {{"Linux", 5, 10, 197}, "Linux 5.10 (Build 197)"},
        {{"FreeBSD", 14, 0, 0}, "FreeBSD 14.0 (Build 0)"},
    };
    for (const auto& c : cases) {
        char out[64];
        formatOsVersion(c.system, out, sizeof out);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(FormatOsVersion, TooLongANameIsCutAndTerminated) {
    SystemName system{};
    // Every byte of the name but the last is 'k'. The last stays zero from the braces, so the name
    // is the longest a SystemName holds.
    std::memset(system.name, 'k', sizeof system.name - 1);
    system.major = 1;
    // There are eight guard bytes past the capacity of 64. The 63 characters and their terminator
    // fill exactly 64 bytes, so out[64] must still be '#'.
    char out[64 + 8];
    std::memset(out, '#', sizeof out);
    formatOsVersion(system, out, 64);
    EXPECT_EQ(std::strlen(out), 63u);
    EXPECT_EQ(out[64], '#') << "wrote past the given capacity";
}

// The accumulation fields stay zero from the braces, which gives the sample report's accum=0.
SystemInfoFields sampleFields(const char* extensions) {
    SystemInfoFields f{};
    f.os = "Linux 6.1 (Build 0)";
    f.vendor = "Mesa";
    f.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    f.version = "4.5 (Compatibility Profile) Mesa 22.3.6";
    f.extensions = extensions;
    f.maxTextureSize = 8192;
    f.desktopDepth = 24;
    f.red = f.green = f.blue = f.alpha = 8;
    f.depth = 24;
    f.stencil = 8;
    return f;
}

// The report expected for sampleFields with two extensions. Every line ends in CR LF except the
// last, and 32 is the sum 8+8+8+8 of the colour channels.
const char kSampleReport[] =
    "System:\t\tLinux 6.1 (Build 0)\r\n"
    "\r\n"
    "Vendor:\t\tMesa\r\n"
    "Renderer:\t\tllvmpipe (LLVM 15.0.6, 256 bits)\t(Version 4.5 (Compatibility Profile) Mesa 22.3.6)\r\n"
    "\r\n"
    "Extensions:\r\n"
    "GL_ARB_multitexture GL_EXT_bgra\r\n"
    "\r\n"
    "max. TextureSize:\t8192\r\n"
    "Bitdepth from GDI:\t24\r\n"
    "Bitdepth from GL\t32\t(red=8 green=8 blue=8 alpha=8 depth=24 stencil=8 accum=0)";

// Labels are followed by tabs, groups are parted by a blank line, and the version stands in
// parentheses on the renderer's line.
TEST(FormatSystemInfo, LabelsTabsAndWindowsLineEnds) {
    char out[2048];
    formatSystemInfo(sampleFields("GL_ARB_multitexture GL_EXT_bgra"), out, sizeof out);
    EXPECT_STREQ(out, kSampleReport);
}

TEST(FormatSystemInfo, PixelFormatLineSumsTheChannelsAndTheAccumulationBits) {
    SystemInfoFields f = sampleFields("");
    f.red = 5;
    f.green = 6;
    f.blue = 5;
    f.alpha = 0;
    f.depth = 16;
    f.stencil = 0;
    // The GL depth is 5+6+5+0 = 16, and accum is 4 x 16 = 64. Neither depth nor stencil enters
    // either sum.
    f.accumRed = f.accumGreen = f.accumBlue = f.accumAlpha = 16;
    char out[2048];
    formatSystemInfo(f, out, sizeof out);
    const std::string report = out;
    EXPECT_THAT(report, ::testing::EndsWith("\r\nBitdepth from GL\t16\t(red=5 green=6 blue=5 alpha=0 depth=16 "
                                            "stencil=0 accum=64)"));
}

TEST(FormatSystemInfo, LongExtensionListIsCutAfter1023Characters) {
    std::string extensions;
    while (extensions.size() < 3000) extensions += "GL_EXT_some_extension ";
    char out[2048];
    std::memset(out, '#', sizeof out);
    formatSystemInfo(sampleFields(extensions.c_str()), out, sizeof out);
    const std::string report = out;
    // The size is both kSystemInfoMaxLength and the 1023 of the substr below. The terminator is at
    // out[1023], and out[1024] keeps its '#'.
    ASSERT_EQ(report.size(), kSystemInfoMaxLength);
    const std::string head = std::string("System:\t\tLinux 6.1 (Build 0)\r\n\r\nVendor:\t\tMesa\r\nRenderer:\t\t") +
                             "llvmpipe (LLVM 15.0.6, 256 bits)\t(Version 4.5 (Compatibility Profile) Mesa 22.3.6)" +
                             "\r\n\r\nExtensions:\r\n";
    EXPECT_EQ(report, (head + extensions).substr(0, 1023));
    EXPECT_EQ(report.find("max. TextureSize"), std::string::npos) << "the lines after the cut are lost";
    EXPECT_EQ(out[1024], '#') << "wrote past the terminator";
}

TEST(FormatSystemInfo, SmallBufferIsNeverOverrun) {
    char out[40 + 8];
    std::memset(out, '#', sizeof out);
    // With a capacity of 40 the report is cut to 39 characters and a terminator, mid-line and far
    // below the 1023 limit.
    formatSystemInfo(sampleFields("GL_EXT_bgra"), out, 40);
    EXPECT_EQ(std::string(out), std::string(kSampleReport).substr(0, 39));
    EXPECT_EQ(out[40], '#');
}

TEST(BuildSystemInfo, ReportsTheCurrentContextAndTheScreen) {
    REQUIRE_GL_CONTEXT();
    char out[2048];
    ASSERT_TRUE(buildSystemInfo(out, sizeof out));
    const std::string report = out;
    ASSERT_LE(report.size(), kSystemInfoMaxLength);

    const char* os = osVersionText();
    ASSERT_NE(os, nullptr);
    // rfind from position 0 matches only at the start, so the report must begin with the System
    // line of osVersionText.
    EXPECT_EQ(report.rfind(std::string("System:\t\t") + os + "\r\n\r\nVendor:\t\t", 0), 0u) << report;
    const std::string vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_THAT(report, HasSubstr("\r\nVendor:\t\t" + vendor + "\r\nRenderer:\t\t" + renderer + "\t(Version " +
                                  version + ")\r\n\r\nExtensions:\r\n"));

    // Mesa's extension list is long enough to cut the report; where it is
    // not, the last lines must carry the context's values.
    if (report.size() < kSystemInfoMaxLength) {
        // The same sums as formatSystemInfo: bits[0..3] give the GL bit depth and bits[6..9] give
        // accum. screenColorDepth supplies the GDI line.
        GLint bits[10] = {};
        const GLenum names[10] = {GL_RED_BITS,       GL_GREEN_BITS,       GL_BLUE_BITS,       GL_ALPHA_BITS,
                                  GL_DEPTH_BITS,     GL_STENCIL_BITS,     GL_ACCUM_RED_BITS,  GL_ACCUM_GREEN_BITS,
                                  GL_ACCUM_BLUE_BITS, GL_ACCUM_ALPHA_BITS};
        for (int i = 0; i < 10; ++i) glGetIntegerv(names[i], &bits[i]);
        GLint maxTexture = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
        char tail[256];
        std::snprintf(tail, sizeof tail,
                      "\r\n\r\nmax. TextureSize:\t%d\r\nBitdepth from GDI:\t%d\r\nBitdepth from GL\t%d\t(red=%d green=%d "
                      "blue=%d alpha=%d depth=%d stencil=%d accum=%d)",
                      maxTexture, screenColorDepth(), bits[0] + bits[1] + bits[2] + bits[3], bits[0], bits[1], bits[2],
                      bits[3], bits[4], bits[5], bits[6] + bits[7] + bits[8] + bits[9]);
        EXPECT_THAT(report, ::testing::EndsWith(tail));
    }
}

TEST(BuildSystemInfo, ReportOfThisMachineArrivesInTheInfoBoxUnchanged) {
    REQUIRE_GL_CONTEXT();
    char out[2048];
    ASSERT_TRUE(buildSystemInfo(out, sizeof out));
    CapturedMessages captured;
    // The report is passed as an argument to "%s", so a percent sign in a driver string is not
    // read as a format.
    infoOutput("%s", out);
    ASSERT_EQ(captured.messages().size(), 1u);
    EXPECT_EQ(captured.messages()[0].text, out);
}

TEST(BuildSystemInfo, WithoutACurrentContextReturnsFalseAndLeavesTheBuffer) {
    REQUIRE_GL_CONTEXT();
    // Release GLUT's context for the call, then give it back.
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    const GLXContext context = glXGetCurrentContext();
    ASSERT_NE(display, nullptr);
    // None and a null context release the current context. It is restored at once after the call,
    // before any check can return early.
    ASSERT_TRUE(glXMakeCurrent(display, None, nullptr));
    char out[64];
    std::memset(out, '#', sizeof out);
    const bool built = buildSystemInfo(out, sizeof out);
    ASSERT_TRUE(glXMakeCurrent(display, drawable, context));
    EXPECT_FALSE(built);
    // Every byte is still '#', so on failure not even a terminator is written.
    for (char c : out) ASSERT_EQ(c, '#');
}

// The clipboard tests get a display of their own: the clipboard is shared by
// every client of a display, and the suite runs tests side by side.
// The clipboard of the display the test made current, "" when it has none.
std::string readClipboard() {
    const char* display = std::getenv("DISPLAY");
    // The :: is needed because without it lookup would stop at this zero-argument function. When
    // the read fails or $DISPLAY is unset, an empty string comes back and is compared with the
    // text.
    return ::readClipboard(display ? display : "", 10000).value_or("");
}

TEST(CopyToClipboard, PutsTheReportOnTheClipboard) {
    XvfbServer server(640, 480, 24);
    ASSERT_TRUE(server.running());
    ScopedDisplay display(server.display());
    // The tabs, CR LF and percent sign must all survive the copy byte for byte.
    const char text[] = "System:\t\tLinux 6.1 (Build 0)\r\n\r\nVendor:\t\tMesa 100%\r\nBitdepth from GL\t32";
    copyToClipboard(text);
    EXPECT_EQ(readClipboard(), text);
}

// Without a program to own the selection the copy fails: the box says so
// and the call returns, so the viewer goes on.
TEST(CopyToClipboard, RefusedCopyIsReportedInABoxThatReturns) {
    // The PATH change is made in EXPECT_EXIT's child, so it does not reach the other tests.
    // "[returned]" after the box shows that copyToClipboard came back.
    EXPECT_EXIT(
        {
            setMessageSinkForTesting(printBoxToStandardError);
            setenv("PATH", "/nonexistent", 1);
            copyToClipboard("text");
            std::fputs("[returned]", stderr);
            std::exit(0);
        },
        ExitedWithCode(0),
        HasSubstr("[Error|Stop]Error: Could not copy data to clipboard.[end][returned]"));
}

}  // namespace
