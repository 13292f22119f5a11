// The system-information command: the report in the "Info" box exactly as
// built, then on the clipboard; and what it does when no report can be built.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/glut.h>
#include <GL/glx.h>

#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/memory_budgets.h"
#include "app/program_options.h"
#include "diag/message_output.h"
#include "diag/system_info.h"
#include "platform/clipboard.h"
#include "tiles/texture_bytes.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/x_windows.h"

namespace {

// A driver string with printf directives in it: Mesa adds an extension of
// any name asked for, and with the list cut down to the oldest extensions it
// lands inside the report's first 1023 characters. Mesa reads this when the
// process makes its GL context.
const char kPercentExtension[] = "GL_ORBISK_100%_%s%n";
void overrideDriverExtensions() {
    setenv("MESA_EXTENSION_OVERRIDE", "+GL_ORBISK_100%_%s%n", 1);
    setenv("MESA_EXTENSION_MAX_YEAR", "1995", 1);
}

constexpr int kClipboardTimeoutMs = 10000;

// What the boxes showed and what the clipboard held while each was open.
struct Box {
    std::string caption;
    std::string text;
    std::optional<std::string> clipboardMeanwhile;
};
std::vector<Box>& boxes() {
    static std::vector<Box> shown;
    return shown;
}

std::string display() { return std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ""; }

void recordBox(const char* caption, const char* text, MessageIcon) {
    boxes().push_back(Box{caption, text, readClipboard(display(), kClipboardTimeoutMs)});
}

class SystemInfoCommandTest : public ShellTest {
protected:
    void SetUp() override {
        overrideDriverExtensions();
        ShellTest::SetUp();
        boxes().clear();
        ASSERT_EQ(copyTextToClipboard("held before"), ClipboardResult::Ok);
        ASSERT_EQ(readClipboard(display(), kClipboardTimeoutMs), std::optional<std::string>("held before"));
        setMessageSinkForTesting(recordBox);
    }
    void TearDown() override {
        setMessageSinkForTesting(nullptr);
        ShellTest::TearDown();
    }
};

class SystemInfoKeyTest : public SystemInfoCommandTest, public ::testing::WithParamInterface<char> {};

TEST_P(SystemInfoKeyTest, ShowsTheReportVerbatimAndCopiesItOnceTheBoxIsClosed) {
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions.find(kPercentExtension) == std::string::npos)
        GTEST_SKIP() << "the GL context was made before the driver override (run the test in a process of its own)";
    // The report's head, laid out here from the driver's own strings.
    const auto glText = [](GLenum name) { return std::string(reinterpret_cast<const char*>(glGetString(name))); };
    GLint largestTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
    const std::string head = "\r\n\r\nVendor:\t\t" + glText(GL_VENDOR) + "\r\nRenderer:\t\t" + glText(GL_RENDERER) +
                             "\t(Version " + glText(GL_VERSION) + ")\r\n\r\nExtensions:\r\n";

    if (GetParam() == 'm')
        onMenu('i');
    else
        onKey(static_cast<unsigned char>(GetParam()), 0, 0);

    ASSERT_EQ(boxes().size(), 1u);
    const Box& box = boxes()[0];
    EXPECT_EQ(box.caption, "Info");
    EXPECT_EQ(box.text.rfind("System:\t\tLinux ", 0), 0u) << box.text;
    EXPECT_NE(box.text.find(head), std::string::npos) << box.text;
    EXPECT_LE(box.text.size(), 1023u);
    if (box.text.size() < 1023u) {
        EXPECT_NE(box.text.find("\r\n\r\nmax. TextureSize:\t" + std::to_string(largestTexture) + "\r\n"),
                  std::string::npos)
            << box.text;
    }
    EXPECT_NE(box.text.find(kPercentExtension), std::string::npos) << "the '%' directives were interpreted";
    EXPECT_EQ(box.clipboardMeanwhile, std::optional<std::string>("held before")) << "copied before the box closed";
    EXPECT_EQ(readClipboard(display(), kClipboardTimeoutMs), std::optional<std::string>(box.text));
}

INSTANTIATE_TEST_SUITE_P(Keys, SystemInfoKeyTest, ::testing::Values('i', 'I', 'm'),
                         [](const ::testing::TestParamInfo<char>& p) {
                             return p.param == 'm' ? std::string("menu") : std::string(1, p.param);
                         });

// The report ends with the memory lines: the budgets as the options gave
// them, the texture bytes the program counts, and the store in memory.
TEST_F(SystemInfoCommandTest, EndsWithTheBudgetsTheOptionsGave) {
    const OptionValues saved = options;
    options.textureMemoryMb = 64;
    options.cacheMb = 300;
    decideMemoryBudgets();
    options = saved;
    onKey('i', 0, 0);
    decideMemoryBudgets();

    ASSERT_EQ(boxes().size(), 1u);
    const uint64_t held = textureBytesHeld();
    EXPECT_GT(held, 0u) << "the built-in panorama's textures are not counted";
    const std::string tail = "\r\n\r\nTexture budget:\t64 MB\t(from -texmem)\r\nTextures held:\t" +
                             megabytesText(held) + "\t(" + std::to_string(held) +
                             " bytes)\r\nStore budget:\t300 MB\t(from -cache)\r\nTile store:\t\tin memory, 0 MB";
    const std::string& text = boxes()[0].text;
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_EQ(readClipboard(display(), kClipboardTimeoutMs), std::optional<std::string>(text));
}

// Without the options: Mesa's software renderer keeps its textures in the
// system's memory, so the texture budget is a quarter of what the kernel
// counts (at most 1 GiB); the store budget is half of what was available.
TEST_F(SystemInfoCommandTest, WithoutOptionsASoftwareRendererBudgetsTheSystemMemory) {
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer.find("llvmpipe") == std::string::npos) GTEST_SKIP() << "not Mesa's llvmpipe: " << renderer;
    ASSERT_EQ(options.textureMemoryMb, 0);
    ASSERT_EQ(options.cacheMb, 0);
    decideMemoryBudgets();
    onKey('i', 0, 0);

    struct sysinfo system {};
    ASSERT_EQ(sysinfo(&system), 0);
    const uint64_t total = static_cast<uint64_t>(system.totalram) * system.mem_unit;
    const uint64_t budget = std::min<uint64_t>(total / 4, uint64_t{1} << 30);
    ASSERT_EQ(boxes().size(), 1u);
    const std::string& text = boxes()[0].text;
    EXPECT_NE(text.find("\r\n\r\nTexture budget:\t" + megabytesText(budget) + "\t(software renderer, system memory " +
                        megabytesText(total) + ")\r\nTextures held:\t"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nStore budget:\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\t(available at start "), std::string::npos) << text;
}

TEST_F(SystemInfoCommandTest, WithoutAReportSaysSoAndLeavesTheClipboardAlone) {
    // Without a current context the driver strings are missing.
    Display* x = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    const GLXContext context = glXGetCurrentContext();
    ASSERT_TRUE(x && drawable && context);
    ASSERT_TRUE(glXMakeCurrent(x, 0, nullptr));
    std::vector<char> report(2048, 'u');
    const bool built = buildSystemInfo(report.data(), report.size());
    onKey('i', 0, 0);
    ASSERT_TRUE(glXMakeCurrent(x, drawable, context));

    ASSERT_FALSE(built) << "the report was built without a GL context";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "Info");
    EXPECT_EQ(boxes()[0].text, "System information is not available.");
    EXPECT_EQ(readClipboard(display(), kClipboardTimeoutMs), std::optional<std::string>("held before"));
}

}  // namespace
