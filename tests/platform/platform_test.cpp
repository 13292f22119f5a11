// The Linux platform services: embedded resources, clock, system name,
// screen depth, clipboard and message boxes.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/color_depth.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/system_name.h"
#include "tests/support/child_process.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_server.h"

namespace {

// ---------------------------------------------------------------------------
// Embedded resources

const unsigned char kJpegBytes[] = {0xff, 0xd8, 0xff};
const unsigned char kTgaBytes[] = {0, 0, 2};
// The lookup table ends in an all-null entry. BROKEN.TGA has no data, so that a test can check
// such an entry is still found.
const EmbeddedResource kTable[] = {{"TEST.JPG", kJpegBytes, sizeof kJpegBytes},
                                   {"LOADING.TGA", kTgaBytes, sizeof kTgaBytes},
                                   {"BROKEN.TGA", nullptr, 0},
                                   {nullptr, nullptr, 0}};

class ResourcesTest : public ::testing::Test {
protected:
    // Restores the built-in table after every test, including one that fails half way, so a test
    // table cannot leak into later tests.
    void TearDown() override { setEmbeddedResourceTableForTesting(nullptr); }
};

TEST_F(ResourcesTest, LookupIgnoresCase) {
    setEmbeddedResourceTableForTesting(kTable);
    // Names match whole and regardless of case; a prefix, a longer name, a leading '#', an empty
    // name or null find nothing.
    const struct {
        const char* name;
        const EmbeddedResource* expected;
    } cases[] = {
        {"TEST.JPG", &kTable[0]},  {"Test.jpg", &kTable[0]},     {"test.JPG", &kTable[0]},
        {"Loading.tga", &kTable[1]}, {"loading.tga", &kTable[1]}, {"broken.tga", &kTable[2]},
        {"TEST.JP", nullptr},      {"TEST.JPGX", nullptr},       {"#Test.jpg", nullptr},
        {"", nullptr},             {nullptr, nullptr},
    };
    // Null is printed as "(null)", since streaming a null char pointer is undefined.
    for (const auto& c : cases) EXPECT_EQ(findEmbeddedResource(c.name), c.expected) << (c.name ? c.name : "(null)");
}

TEST_F(ResourcesTest, EntryThatCannotBeLoadedIsStillFound) {
    setEmbeddedResourceTableForTesting(kTable);
    // The name is given in mixed case, so the entry is reached through the case-blind match.
    const EmbeddedResource* r = findEmbeddedResource("Broken.tga");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->data, nullptr);
}

TEST_F(ResourcesTest, EmptyTableHasNothingAndNullRestoresTheBuiltInOne) {
    // An array that holds only the terminator, so every lookup in it finds nothing.
    const EmbeddedResource empty[] = {{nullptr, nullptr, 0}};
    setEmbeddedResourceTableForTesting(empty);
    EXPECT_EQ(findEmbeddedResource("Test.jpg"), nullptr);
    // Null brings back kEmbeddedResources, and each of its entries, up to the null-named end, must
    // then be found by its own name.
    setEmbeddedResourceTableForTesting(nullptr);
    for (const EmbeddedResource* r = kEmbeddedResources; r->name; ++r)
        EXPECT_EQ(findEmbeddedResource(r->name), r) << r->name;
}

// ---------------------------------------------------------------------------
// Clock

TEST(Clock, NeverGoesBackAndCountsMilliseconds) {
    // Over 10000 reads, no step from one read to the next may reach 1000 ms. With unsigned
    // subtraction a step backward would show as a huge number and fail.
    uint32_t previous = tickCountMs();
    for (int i = 0; i < 10000; ++i) {
        const uint32_t now = tickCountMs();
        // Differences are taken modulo 2^32, as the frame-rate report does.
        ASSERT_LT(static_cast<uint32_t>(now - previous), 1000u);
        previous = now;
    }
    const uint32_t before = tickCountMs();
    usleep(120000);
    // The unsigned subtraction stays right across a wrap of the counter: before 4294967200 and
    // after 24 give 120.
    const uint32_t elapsed = tickCountMs() - before;
    EXPECT_GE(elapsed, 120u);
    // At least the 120 ms slept, and under 2 s, which leaves room for a loaded machine.
    EXPECT_LT(elapsed, 2000u);
}

// ---------------------------------------------------------------------------
// System name

TEST(SystemName, NameAndNumbersOfTheRelease) {
    // A 100-character name is expected back cut to 64 characters.
    const std::string longName(100, 'k');
    // Release strings are read as major.minor.build, each part from its leading digits, so
    // "6.1.0-18-amd64" gives 6, 1, 0. Missing parts are 0, and a release that starts with letters
    // gives 0.0.0.
    const struct {
        const char* name;
        const char* release;
        std::string expectedName;
        int major, minor, build;
    } cases[] = {
        {"Linux", "6.1.0-18-amd64", "Linux", 6, 1, 0},
        {"Linux", "5.10.209", "Linux", 5, 10, 209},
        {"Linux", "4.19", "Linux", 4, 19, 0},
        {"Linux", "3", "Linux", 3, 0, 0},
        {"Linux", "rc-unknown", "Linux", 0, 0, 0},
        {"Linux", "", "Linux", 0, 0, 0},
        {longName.c_str(), "6.1.0", std::string(64, 'k'), 6, 1, 0},
    };
    for (const auto& c : cases) {
        const SystemName system = systemNameFrom(c.name, c.release);
        // The trace names the release string of the case that failed.
        SCOPED_TRACE(c.release);
        EXPECT_EQ(std::string(system.name), c.expectedName);
        EXPECT_EQ(system.major, c.major);
        EXPECT_EQ(system.minor, c.minor);
        EXPECT_EQ(system.build, c.build);
    }
}

// The service asks the running kernel: this build runs on Linux, whose
// releases since 1996 start at 2.
TEST(SystemName, TheRunningKernelIsLinux) {
    SystemName system{};
    ASSERT_TRUE(querySystemName(system));
    EXPECT_STREQ(system.name, "Linux");
    EXPECT_GE(system.major, 2);
    EXPECT_GE(system.minor, 0);
    EXPECT_GE(system.build, 0);
}

// ---------------------------------------------------------------------------
// Screen depth

class ScreenDepthTest : public ::testing::TestWithParam<int> {};

// The server runs at the depth given as the parameter, and ScopedDisplay makes it current, so
// screenColorDepth must report exactly that depth.
TEST_P(ScreenDepthTest, IsTheDepthOfTheDefaultScreen) {
    XvfbServer server(320, 240, GetParam());
    ASSERT_TRUE(server.running());
    ScopedDisplay display(server.display());
    EXPECT_EQ(screenColorDepth(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenDepthTest, ::testing::Values(8, 15, 16, 24));

TEST(ScreenDepth, ZeroWhenNoDisplayCanBeOpened) {
    {
        // A display numbered from 30000 to 30999, taken from the pid; no server is started there,
        // so the display cannot be opened and the depth is 0.
        ScopedDisplay display(":" + std::to_string(30000 + getpid() % 1000));
        EXPECT_EQ(screenColorDepth(), 0);
    }
    // An empty display name must also give 0.
    ScopedDisplay display("");
    EXPECT_EQ(screenColorDepth(), 0);
}

// ---------------------------------------------------------------------------
// Clipboard: each test on a display of its own, since the suite runs tests
// side by side and the clipboard belongs to the display.

// The clipboard of the display the test made current, "" when it has none.
std::string readClipboard() {
    // Reads from the display in DISPLAY, which ScopedDisplay sets, allowing 10000 ms. A missing
    // variable becomes an empty name, and a failed read becomes "".
    const char* display = std::getenv("DISPLAY");
    return ::readClipboard(display ? display : "", 10000).value_or("");
}

TEST(Clipboard, CopiedTextReadsBackUnchanged) {
    XvfbServer server(320, 240, 24);
    ASSERT_TRUE(server.running());
    ScopedDisplay display(server.display());
    // The texts hold tabs and CR-LF pairs, printf conversions that must come back as written, and
    // a text of 20000 bytes.
    const std::string texts[] = {
        "System:\t\tLinux 6.1 (Build 0)\r\n\r\nVendor:\t\tMesa\r\nBitdepth from GL\t32\t(accum=0)",
        "100% %s %d %n",
        std::string(20000, 'x'),
    };
    for (const std::string& text : texts) {
        ASSERT_EQ(copyTextToClipboard(text.c_str()), ClipboardResult::Ok);
        EXPECT_EQ(readClipboard(), text);
    }
}

// The text must still be served after the process that copied it is gone.
TEST(Clipboard, TextStaysAfterTheCopyingProcessHasExited) {
    XvfbServer server(320, 240, 24);
    ASSERT_TRUE(server.running());
    ScopedDisplay display(server.display());
    const char text[] = "copied by a process that is gone\r\n";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child's exit code carries the result, 0 for Ok and 3 otherwise, so a failed copy shows
    // up in the parent's checks.
    if (child == 0) _exit(copyTextToClipboard(text) == ClipboardResult::Ok ? 0 : 3);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // Read only after the child has been reaped, so the copying process is no longer there.
    EXPECT_EQ(readClipboard(), text);
}

TEST(Clipboard, RefusedWithoutADisplay) {
    ScopedDisplay display(":" + std::to_string(30000 + getpid() % 1000));
    // With no display to open, the copy must report Refused.
    EXPECT_EQ(copyTextToClipboard("text"), ClipboardResult::Refused);
}

// ---------------------------------------------------------------------------
// Message boxes: shown in a child process, which stays blocked until the box
// is closed with the Return key.

using BoxChild = ForkedChild;

// As the helper in the depth tests, but with the icon chosen by the caller.
BoxChild showBoxInChild(const char* caption, const char* text, MessageIcon icon) {
    BoxChild child;
    child.pid = fork();
    if (child.pid == 0) {
        showMessageBox(caption, text, icon);
        _exit(0);
    }
    return child;
}

TEST(MessageBox, BlocksUntilClosedWithReturn) {
    XvfbServer server(640, 480, 24);
    ASSERT_TRUE(server.running());
    ScopedDisplay display(server.display());
    // Three boxes are shown in turn, each with its own child and X connection, and each is closed
    // before the next one opens.
    for (const auto& box : {std::make_pair("Info", MessageIcon::Information), std::make_pair("Error", MessageIcon::Stop),
                            std::make_pair("Debug Output", MessageIcon::Warning)}) {
        BoxChild child = showBoxInChild(box.first, "a text\nof two lines\n", box.second);
        ASSERT_GT(child.pid, 0);
        XConnection x(server.display());
        ASSERT_TRUE(x);
        const Window window = waitForWindow(x.get(), box.first, 15000);
        ASSERT_NE(window, 0u) << "no box titled " << box.first;
        // 300 ms without an exit is taken to mean that the box is still blocking.
        EXPECT_FALSE(child.waitForExit(300)) << "returned while its box was open";
        ASSERT_TRUE(pressKey(x.get(), window, XK_Return));
        EXPECT_EQ(child.waitForExit(10000), std::optional<int>(0)) << box.first << " box did not close";
    }
}

TEST(MessageBox, WithoutADisplayOnlyTheStandardErrorCopyIsWritten) {
    // An empty display name means no box can open; the text then goes only to standard error,
    // exactly as given.
    ScopedDisplay display("");
    testing::internal::CaptureStderr();
    showMessageBox("Error", "Please change to 16 bit color depth or more!\n", MessageIcon::Stop);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Please change to 16 bit color depth or more!\n");
}

}  // namespace
