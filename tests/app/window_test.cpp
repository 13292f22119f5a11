// The window that initWindow opens, its OpenGL state and its popup menu, on a
// private Xvfb so the window can be found by its title.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/glut.h>

#include <cstdlib>
#include <memory>

#include "app/command_table.h"
#include "app/startup.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_server.h"

namespace {

// "-full" is checked on the real program by the end-to-end tests: GLUT
// carries a fullscreen request out on whichever window is current while its
// loop runs, and in a test process that is the test context's window.

// One private screen for the whole test process: GLUT keeps its connection
// to the display it was initialised on until the process ends.
const XvfbServer& windowTestServer() {
    static XvfbServer server(800, 600, 24);
    return server;
}

class InitWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(windowTestServer().running()) << "Xvfb did not start";
        setenv("DISPLAY", windowTestServer().display().c_str(), 1);
        REQUIRE_GL_CONTEXT();
        // The window's reshape reaches the camera.
        ensureShellObjects();
        x_ = std::make_unique<XConnection>(windowTestServer().display());
        ASSERT_TRUE(*x_);
    }
    void TearDown() override {
        if (glutGetWindow() > 1) glutDestroyWindow(glutGetWindow());
    }

    // A round trip on GLUT's connection, so the server has seen every request.
    static void syncWithServer() { (void)glutGet(GLUT_WINDOW_X); }

    std::unique_ptr<XConnection> x_;
};

TEST_F(InitWindowTest, OpensTheOrbiskWindowWithTheViewersGlState) {
    initWindow();
    syncWithServer();

    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 512);
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 384);
    EXPECT_EQ(glutGet(GLUT_WINDOW_DOUBLEBUFFER), 1);
    EXPECT_EQ(glutGet(GLUT_WINDOW_RGBA), 1);

    const Window window = waitForWindow(x_->get(), "Orbisk", 5000);
    ASSERT_NE(window, 0u) << "no viewable window titled Orbisk";
    const auto size = windowSize(x_->get(), window);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 512);
    EXPECT_EQ(size->height, 384);

    const struct {
        GLenum cap;
        GLboolean enabled;
    } caps[] = {{GL_DEPTH_TEST, GL_FALSE}, {GL_LIGHTING, GL_FALSE}, {GL_DITHER, GL_FALSE},
                {GL_TEXTURE_2D, GL_TRUE},  {GL_BLEND, GL_TRUE}};
    for (const auto& c : caps) EXPECT_EQ(glIsEnabled(c.cap), c.enabled) << "capability 0x" << std::hex << c.cap;

    const struct {
        GLenum name;
        GLint value;
    } values[] = {{GL_SHADE_MODEL, GL_FLAT},
                  {GL_LINE_SMOOTH_HINT, GL_NICEST},
                  {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST},
                  {GL_BLEND_SRC, GL_SRC_ALPHA},
                  {GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA}};
    for (const auto& v : values) {
        GLint actual = 0;
        glGetIntegerv(v.name, &actual);
        EXPECT_EQ(actual, v.value) << "state 0x" << std::hex << v.name;
    }
    GLfloat lineWidth = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    EXPECT_FLOAT_EQ(lineWidth, 0.8f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(InitWindowTest, CreateMenuAddsTheTenEntriesToTheRightButton) {
    initWindow();
    createMenu();
    ASSERT_NE(glutGetMenu(), 0);
    EXPECT_EQ(glutGet(GLUT_MENU_NUM_ITEMS), static_cast<int>(menuEntries().size()));
}

}  // namespace
