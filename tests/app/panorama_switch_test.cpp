// Switching panoramas while the viewer runs: Page Down / Page Up and their
// menu entries step through the panorama's folder, each switch shows the
// loading screen and goes the start's way through the idle machine, and a
// picture that cannot be shown leaves the viewer where it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/freeglut.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/deferred_load.h"
#include "app/load_state.h"
#include "app/overlay_state.h"
#include "app/panorama_switch.h"
#include "app/program_options.h"
#include "app/startup.h"
#include "app/view_state.h"
#include "diag/message_output.h"
#include "tests/app/picture_folder.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/captured_messages.h"
#include "tests/support/child_process.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/threadsafe_death_tests.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

constexpr int kPictureHeight = 8;

class PanoramaSwitchTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        savedTileSize_ = options.requestedTileSize;
        options.requestedTileSize = 8;
        // Once drawn, the window is known to be visible, and GLUT draws for
        // the redisplays the switches ask for.
        redisplaysAfter([] {});
        ASSERT_TRUE(folder_.valid());
    }
    void TearDown() override {
        options.requestedTileSize = savedTileSize_;
        ShellTest::TearDown();
    }

    // A picture `widths` times as wide as high, so each one of a folder is
    // told apart by the width of its panorama's wall.
    std::string addPicture(const std::string& name, int widths) {
        return folder_.addPicture(name, widths * kPictureHeight, kPictureHeight, widths);
    }

    PictureFolder folder_;
    // A box that came unasked would wait for a user; every one is recorded.
    CapturedMessages captured_;

private:
    int savedTileSize_ = 0;
};

// Lets GLUT draw what the request asked for (the loading screen), then runs
// the idle machine until the load is over.
void finishSwitch() {
    ASSERT_EQ(loadState, LoadState::BeforeFirstIdle) << "no switch was requested";
    glutMainLoopEvent();
    for (const long long deadline = monotonicMs() + 10000;
         loadState != LoadState::Loaded && monotonicMs() < deadline;)
        onIdle();
    ASSERT_EQ(loadState, LoadState::Loaded);
}

void showFirst(const std::string& path) {
    requestPanorama(path.c_str());
    finishSwitch();
    ASSERT_EQ(browsing.shown(), path);
}

// The shown wall's width in heights; -1 without a panorama.
// The width (in heights) of the panorama shown, cylinder or sphere: the
// smallest pictures here are twice as wide as high, which makes them spheres.
float shownWidth() { return viewer->shown() ? viewer->shown()->width : -1.0f; }

struct Step {
    int key;
    const char* shown;
    float width;
};

TEST_F(PanoramaSwitchTest, PageKeysStepThroughTheFolderInNaturalOrderWrapping) {
    const std::string first = addPicture("p1.tga", 2);
    addPicture("p2.tga", 3);
    addPicture("p10.tga", 4);
    folder_.addFile("notes.txt", "not a picture");
    showFirst(first);

    const Step steps[] = {
        {GLUT_KEY_PAGE_DOWN, "p2.tga", 3},  {GLUT_KEY_PAGE_DOWN, "p10.tga", 4}, {GLUT_KEY_PAGE_DOWN, "p1.tga", 2},
        {GLUT_KEY_PAGE_UP, "p10.tga", 4},   {GLUT_KEY_PAGE_UP, "p2.tga", 3},    {GLUT_KEY_PAGE_UP, "p1.tga", 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shown);
        onSpecialKey(step.key, 0, 0);
        finishSwitch();
        EXPECT_THAT(browsing.shown(), ::testing::EndsWith(std::string("/") + step.shown));
        EXPECT_FLOAT_EQ(shownWidth(), step.width);
    }
}

TEST_F(PanoramaSwitchTest, SwitchShowsTheLoadingScreenThenFadesTheNewPanoramaInFromTheStartView) {
    showFirst(addPicture("a.tga", 6));
    addPicture("b.tga", 5);
    viewer->setHeading(100.0f);
    // Pictures this small are magnified past the zoom ceiling at zoom 1
    // already: the zoom in force is one below it.
    viewer->setZoom(0.95f);
    ASSERT_FLOAT_EQ(viewer->zoom(), 0.95f);
    viewer->setAlpha(1.0f);
    const ZylinderPanorama* const before = viewer->panorama();

    // Black under what the request draws.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    onSpecialKey(GLUT_KEY_PAGE_DOWN, 0, 0);
    EXPECT_EQ(loadState, LoadState::BeforeFirstIdle);
    EXPECT_TRUE(browsing.hasPending());
    EXPECT_EQ(viewer->panorama(), before) << "loaded before the loading screen";
    glutMainLoopEvent();
    const Rgba corner = readBackPixel(2, 2);
    // White darkened by a fifth: the loading screen of a normal window.
    EXPECT_EQ(corner.r, 204);
    EXPECT_EQ(corner.g, 204);
    EXPECT_EQ(corner.b, 204);

    for (const long long deadline = monotonicMs() + 10000;
         loadState != LoadState::Loaded && monotonicMs() < deadline;)
        onIdle();
    ASSERT_NE(viewer->panorama(), nullptr);
    EXPECT_FLOAT_EQ(shownWidth(), 5.0f);
    EXPECT_EQ(viewer->fadingIn(), 1);
    EXPECT_FLOAT_EQ(viewer->alpha(), 0.0f);
    EXPECT_FLOAT_EQ(viewer->zoom(), 1.0f);
    EXPECT_FLOAT_EQ(viewer->pitch(), 0.0f);
    // As at start, the zoom in force when the panorama arrives decides the
    // start heading: the left edge for the field of view at zoom 0.95.
    EXPECT_NEAR(viewer->heading(), viewer->horizontalFov() * 0.5f / 0.95f, 1e-3);
}

// A step taken while the previous one still loads: that load is stopped
// and never shown, and the step goes on from the picture it was loading.
TEST_F(PanoramaSwitchTest, StepDuringALoadStopsItAndShowsTheNextPicture) {
    const std::string a = addPicture("a.tga", 2);
    const std::string b = addPicture("b.tga", 3);
    const std::string c = addPicture("c.tga", 4);
    showFirst(a);
    const ZylinderPanorama* const before = viewer->panorama();
    onSpecialKey(GLUT_KEY_PAGE_DOWN, 0, 0);
    glutMainLoopEvent();
    for (const long long deadline = monotonicMs() + 10000; !panoramaLoad && monotonicMs() < deadline;) onIdle();
    ASSERT_TRUE(panoramaLoad) << "the load of b never started";
    EXPECT_EQ(panoramaLoad->name(), b);
    EXPECT_EQ(loadState, LoadState::Loading);

    captured_.clear();
    onSpecialKey(GLUT_KEY_PAGE_DOWN, 0, 0);
    EXPECT_FALSE(panoramaLoad) << "the load of b goes on";
    EXPECT_EQ(viewer->panorama(), before);
    finishSwitch();
    EXPECT_EQ(browsing.shown(), c);
    EXPECT_FLOAT_EQ(shownWidth(), 4.0f);
    EXPECT_TRUE(captured_.messages().empty());
}

TEST_F(PanoramaSwitchTest, AboutOverlayKeepsItsPictureAcrossASwitch) {
    showFirst(addPicture("a.tga", 6));
    addPicture("b.tga", 5);
    glutMainLoopEvent();
    onKey('?', 0, 0);
    ASSERT_TRUE(aboutTile);
    const GLuint texture = aboutTile->textureId();
    ASSERT_NE(texture, 0u);
    onSpecialKey(GLUT_KEY_PAGE_DOWN, 0, 0);
    finishSwitch();
    EXPECT_EQ(aboutTile->textureId(), texture) << "the overlay's texture was replaced";
    EXPECT_TRUE(glIsTexture(texture));
    onKey('?', 0, 0);
    EXPECT_FALSE(glIsTexture(texture));
}

int menuValue(const char* label) {
    for (size_t i = 0; i < menuEntries().size(); ++i)
        if (menuEntries()[i].label.find(label) != std::string::npos) return menuEntries()[i].value;
    ADD_FAILURE() << "no menu entry " << label;
    return 0;
}

TEST_F(PanoramaSwitchTest, MenuEntriesStepLikePageDownAndPageUp) {
    const std::string a = addPicture("a.tga", 2);
    const std::string b = addPicture("b.tga", 3);
    const std::string c = addPicture("c.tga", 4);
    showFirst(a);
    onMenu(menuValue("Next Panorama"));
    finishSwitch();
    EXPECT_EQ(browsing.shown(), b);
    onMenu(menuValue("Next Panorama"));
    finishSwitch();
    EXPECT_EQ(browsing.shown(), c);
    onMenu(menuValue("Previous Panorama"));
    finishSwitch();
    EXPECT_EQ(browsing.shown(), b);
}

TEST_F(PanoramaSwitchTest, BuiltInPanoramaHasNoFolderToStepThrough) {
    showFirst("#Test.jpg");
    const ZylinderPanorama* const before = viewer->panorama();
    for (int key : {GLUT_KEY_PAGE_DOWN, GLUT_KEY_PAGE_UP}) {
        EXPECT_EQ(redisplaysAfter([key] { onSpecialKey(key, 0, 0); }), 1);
        EXPECT_EQ(loadState, LoadState::Loaded);
        EXPECT_FALSE(browsing.hasPending());
        EXPECT_EQ(viewer->panorama(), before);
    }
}

TEST_F(PanoramaSwitchTest, OnlyPictureOfItsFolderStaysWithoutReloading) {
    showFirst(addPicture("alone.tga", 3));
    folder_.addFile("alone.txt", "not a picture");
    const ZylinderPanorama* const before = viewer->panorama();
    onSpecialKey(GLUT_KEY_PAGE_DOWN, 0, 0);
    EXPECT_EQ(loadState, LoadState::Loaded);
    EXPECT_EQ(viewer->panorama(), before);
}

TEST_F(PanoramaSwitchTest, PictureThatCannotBeShownGivesItsBoxAndTheViewStaysWhereItWas) {
    const std::string a = addPicture("a.tga", 6);
    const std::string broken = folder_.addFile("b.tga", "this is no picture at all");
    const std::string c = addPicture("c.tga", 4);
    showFirst(a);
    viewer->setHeading(100.0f);
    viewer->setPitch(2.0f);
    viewer->setZoom(1.5f);
    const ZylinderPanorama* const before = viewer->panorama();
    const float heading = viewer->heading(), pitch = viewer->pitch(), zoom = viewer->zoom();

    captured_.clear();
    onSpecialKey(GLUT_KEY_PAGE_DOWN, 0, 0);
    finishSwitch();
    ASSERT_EQ(captured_.messages().size(), 1u);
    EXPECT_EQ(captured_.messages()[0].caption, "Error");
    EXPECT_EQ(captured_.messages()[0].icon, MessageIcon::Stop);
    // The name's line, then the reader's reason.
    EXPECT_THAT(captured_.messages()[0].text, ::testing::StartsWith("Unable to open file " + broken + "\n"));
    EXPECT_GT(captured_.messages()[0].text.size(), ("Unable to open file " + broken + "\n").size());
    EXPECT_EQ(viewer->panorama(), before);
    EXPECT_EQ(browsing.shown(), a);
    EXPECT_FLOAT_EQ(viewer->heading(), heading);
    EXPECT_FLOAT_EQ(viewer->pitch(), pitch);
    EXPECT_FLOAT_EQ(viewer->zoom(), zoom);
    // The camera's perspective again, not the loading screen's flat square.
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_FLOAT_EQ(projection[11], -1.0f);

    // The next step goes past the file that failed, and back into it.
    captured_.clear();
    onSpecialKey(GLUT_KEY_PAGE_DOWN, 0, 0);
    finishSwitch();
    EXPECT_EQ(browsing.shown(), c);
    EXPECT_TRUE(captured_.messages().empty());
    onSpecialKey(GLUT_KEY_PAGE_UP, 0, 0);
    finishSwitch();
    EXPECT_EQ(captured_.messages().size(), 1u);
    EXPECT_EQ(browsing.shown(), c);
    EXPECT_FLOAT_EQ(shownWidth(), 4.0f);
}

// In the child of a death test: the boxes go to stderr, framed by caption.
void printBox(const char* caption, const char* text, MessageIcon) {
    std::fprintf(stderr, "[%s]%s[end]", caption, text);
    std::fflush(stderr);
}

void startWithInChild(const char* name) {
    setMessageSinkForTesting(printBox);
    std::snprintf(options.panoramaName, sizeof options.panoramaName, "%s", name);
    loadState = LoadState::Loading;
    for (const long long deadline = monotonicMs() + 10000;
         loadState != LoadState::Loaded && monotonicMs() < deadline;)
        onIdle();
    std::fprintf(stderr, "[returned]");
    std::exit(0);
}

// The child of the death test runs the test again: nothing here may depend
// on what only the parent made.
class SwitchStartTest : public ShellTest {};

TEST_F(SwitchStartTest, PanoramaThatCannotBeShownAtStartStillEndsTheProgram) {
    EXPECT_EXIT(startWithInChild("/no/such/folder/b.tga"), ExitedWithCode(1),
                HasSubstr("[Error]Unable to open file /no/such/folder/b.tga\n"));
}

}  // namespace
