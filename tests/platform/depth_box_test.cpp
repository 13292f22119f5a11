// Message boxes where the toolkit cannot draw: on a palette (8-bit) screen
// the box is a plain X window of the program's own, shown in a child
// process that stays blocked until the box is dismissed.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/message_box.h"
#include "tests/support/child_process.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_server.h"

namespace {

using BoxChild = ForkedChild;

// Forks a child that shows the box and then exits 0 once showMessageBox returns. The parent drives
// the box over its own X connection, and the child's exit tells it whether the box has closed. A
// failed fork leaves a negative pid, which the callers catch with ASSERT_GT.
BoxChild showBoxInChild(const char* caption, const char* text) {
    BoxChild child;
    child.pid = fork();
    if (child.pid == 0) {
        showMessageBox(caption, text, MessageIcon::Stop);
        _exit(0);
    }
    return child;
}

// Counts the pixels in rows fromY up to, but not including, toY whose three channels are all below
// 64. A pixel with 64 or more in any channel does not count, so only near-black writing is
// measured.
int countDarkPixels(const WindowImage& image, int fromY, int toY) {
    int dark = 0;
    for (int y = fromY; y < toY; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Rgb& p = image.at(x, y);
            if (p.r < 64 && p.g < 64 && p.b < 64) ++dark;
        }
    return dark;
}

// The ways the box is expected to close; the parameterised test runs once for each of them.
enum class Dismissal { Return, KeypadEnter, Escape, Space, CloseRequest, ClickOnButton };

struct DismissCase {
    const char* name;
    Dismissal how;
};

// Lets gtest print a case by its label in test names and failure messages rather than as raw
// bytes.
void PrintTo(const DismissCase& c, std::ostream* out) { *out << c.name; }

class PaletteScreenBoxTest : public ::testing::TestWithParam<DismissCase> {};

TEST_P(PaletteScreenBoxTest, ShowsTextAndButtonAndReturnsWhenDismissed) {
    // The server's third argument is the depth: 8 bits gives the palette screen on which the box
    // must draw itself.
    XvfbServer server(640, 480, 8);
    ASSERT_TRUE(server.running());
    ScopedDisplay display(server.display());
    // The ScopedDisplay above makes this server current before the fork, so the child's box opens
    // on the 8-bit screen.
    BoxChild child = showBoxInChild("Error", "Please change to 16 bit color depth or more!\n");
    ASSERT_GT(child.pid, 0);
    XConnection x(server.display());
    ASSERT_TRUE(x);
    const Window box = waitForWindow(x.get(), "Error", 15000);
    ASSERT_NE(box, 0u) << "no box titled Error on the 8-bit screen";
    // No exit within 300 ms is taken to mean that showMessageBox is still blocking on its open
    // box.
    EXPECT_FALSE(child.waitForExit(300)) << "returned while its box was open";

    // White with black writing: the text in the upper part, the button's
    // frame and label in the lower part.
    const auto size = windowSize(x.get(), box);
    ASSERT_TRUE(size);
    // The text has 44 characters, and at 6 pixels each in the fixed font that needs at least 264
    // pixels of width.
    EXPECT_GE(size->width, 44 * 6) << "narrower than the text in the fixed font";
    std::optional<WindowImage> image;
    // Grabs every 50 ms for up to 5 s, because the window can be mapped before anything is drawn
    // in it. The loop stops at the first grab that has any dark pixel.
    for (const long long deadline = monotonicMs() + 5000; monotonicMs() < deadline; usleep(50000)) {
        image = grabWindow(x.get(), box);
        if (image && countDarkPixels(*image, 0, image->height) > 0) break;
    }
    ASSERT_TRUE(image);
    // A pixel just inside the edge stands for the background, which must be near white in all
    // three channels.
    const Rgb corner = image->at(1, 1);
    EXPECT_GT(corner.r, 200);
    EXPECT_GT(corner.g, 200);
    EXPECT_GT(corner.b, 200);
    // Text is looked for in the top third and the button in the bottom half; on a 100-row window
    // that is rows 0 to 32 and rows 50 to 99.
    EXPECT_GT(countDarkPixels(*image, 0, image->height / 3), 100) << "no text drawn";
    EXPECT_GT(countDarkPixels(*image, image->height / 2, image->height), 100) << "no button drawn";

    // Each branch sends one kind of dismissal, and an ASSERT stops the test if the event could not
    // be sent at all.
    switch (GetParam().how) {
        case Dismissal::Return: ASSERT_TRUE(pressKey(x.get(), box, XK_Return)); break;
        case Dismissal::KeypadEnter: ASSERT_TRUE(pressKey(x.get(), box, XK_KP_Enter)); break;
        case Dismissal::Escape: ASSERT_TRUE(pressKey(x.get(), box, XK_Escape)); break;
        case Dismissal::Space: ASSERT_TRUE(pressKey(x.get(), box, XK_space)); break;
        case Dismissal::CloseRequest: ASSERT_TRUE(requestClose(x.get(), box)); break;
        case Dismissal::ClickOnButton:
            // A press outside the button does nothing; the button is centred
            // at the bottom.
            ASSERT_TRUE(movePointer(x.get(), box, 4, 4));
            ASSERT_TRUE(pressButton(x.get(), 1, true));
            ASSERT_TRUE(pressButton(x.get(), 1, false));
            EXPECT_FALSE(child.waitForExit(300)) << "a click beside the button closed the box";
            // The middle of the width, 24 pixels above the bottom edge, is taken to lie on the
            // button; on a 300 by 120 box that is (150, 96).
            ASSERT_TRUE(movePointer(x.get(), box, size->width / 2, size->height - 24));
            ASSERT_TRUE(pressButton(x.get(), 1, true));
            ASSERT_TRUE(pressButton(x.get(), 1, false));
            break;
    }
    // The child must end within 10 s through its _exit(0); a timeout gives nullopt and fails here.
    EXPECT_EQ(child.waitForExit(10000), std::optional<int>(0)) << "the box did not close";
    // An exit alone is not enough: the window titled Error must also be gone from the server.
    EXPECT_EQ(findWindowByTitle(x.get(), "Error"), 0u) << "the box is still on the screen";
}

// The lambda turns each label into the test's name suffix, for example .../Escape.
INSTANTIATE_TEST_SUITE_P(Dismissals, PaletteScreenBoxTest,
                         ::testing::Values(DismissCase{"Return", Dismissal::Return},
                                           DismissCase{"KeypadEnter", Dismissal::KeypadEnter},
                                           DismissCase{"Escape", Dismissal::Escape},
                                           DismissCase{"Space", Dismissal::Space},
                                           DismissCase{"CloseRequest", Dismissal::CloseRequest},
                                           DismissCase{"ClickOnButton", Dismissal::ClickOnButton}),
                         [](const ::testing::TestParamInfo<DismissCase>& p) { return std::string(p.param.name); });

TEST(PaletteScreenBox, OtherKeysLeaveItOpen) {
    XvfbServer server(640, 480, 8);
    ASSERT_TRUE(server.running());
    ScopedDisplay display(server.display());
    BoxChild child = showBoxInChild("Info", "a text\n");
    ASSERT_GT(child.pid, 0);
    XConnection x(server.display());
    ASSERT_TRUE(x);
    const Window box = waitForWindow(x.get(), "Info", 15000);
    ASSERT_NE(box, 0u);
    // All four keys are sent before the wait, so if any one of them closes the box, the child
    // exits within the 500 ms and the test fails.
    for (const KeySym key : {XK_a, XK_q, XK_Tab, XK_Left}) ASSERT_TRUE(pressKey(x.get(), box, key));
    EXPECT_FALSE(child.waitForExit(500)) << "a key other than Return, Enter, Escape or space closed the box";
    // Return still closes the box afterwards, which shows the box kept taking keys.
    ASSERT_TRUE(pressKey(x.get(), box, XK_Return));
    EXPECT_EQ(child.waitForExit(10000), std::optional<int>(0));
}

// The box fits the screen: a text far wider and taller than a small screen
// is broken and cut, and the box still shows its button on the screen.
TEST(PaletteScreenBox, TextLargerThanTheScreenIsBrokenAndCut) {
    XvfbServer server(320, 240, 8);
    ASSERT_TRUE(server.running());
    ScopedDisplay display(server.display());
    std::string text;
    // Builds 200 lines of 300 'x' each, every line ending in a tab, a bar, CR and LF. That is far
    // more than a 320 by 240 screen can show, with control characters in every line.
    for (int i = 0; i < 200; ++i) text += std::string(300, 'x') + "\t|\r\n";
    BoxChild child = showBoxInChild("Info", text.c_str());
    ASSERT_GT(child.pid, 0);
    XConnection x(server.display());
    ASSERT_TRUE(x);
    const Window box = waitForWindow(x.get(), "Info", 15000);
    ASSERT_NE(box, 0u);
    const auto size = windowSize(x.get(), box);
    const auto origin = windowOrigin(x.get(), box);
    ASSERT_TRUE(size && origin);
    // The whole window, its origin plus its size, must lie inside the 320 by 240 screen.
    EXPECT_GE(origin->x, 0);
    EXPECT_GE(origin->y, 0);
    EXPECT_LE(origin->x + size->width, 320);
    EXPECT_LE(origin->y + size->height, 240);
    ASSERT_TRUE(pressKey(x.get(), box, XK_Escape));
    EXPECT_EQ(child.waitForExit(10000), std::optional<int>(0));
}

// The box also writes its text to standard error, and this test checks that copy against the text
// it showed.
TEST(PaletteScreenBox, StandardErrorCopyIsTheWholeText) {
    XvfbServer server(320, 240, 8);
    ASSERT_TRUE(server.running());
    ScopedDisplay display(server.display());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string text = "first line\n" + std::string(500, 'y') + "\nlast line\n";
    BoxChild child;
    child.pid = fork();
    if (child.pid == 0) {
        // Only the child's standard error is pointed at the pipe's write end, so the parent's own
        // output stays apart.
        dup2(fds[1], STDERR_FILENO);
        showMessageBox("Info", text.c_str(), MessageIcon::Information);
        _exit(0);
    }
    // The parent closes its write end so that read() sees end of file once the child has exited;
    // with it open, the loop below would block.
    close(fds[1]);
    XConnection x(server.display());
    ASSERT_TRUE(x);
    const Window box = waitForWindow(x.get(), "Info", 15000);
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(pressKey(x.get(), box, XK_Return));
    EXPECT_EQ(child.waitForExit(10000), std::optional<int>(0));
    std::string copied;
    char buffer[256];
    // Reads until read() returns 0 at end of file, or -1 on an error.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) copied.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    // The long line of 500 'y' must arrive whole, unlike on the screen, where the text may be
    // broken and cut.
    EXPECT_EQ(copied, text);
}

}  // namespace
