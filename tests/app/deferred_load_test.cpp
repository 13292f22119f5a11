// The idle load machine, the input it switches on and the panorama it builds
// from the option values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/keysym.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "app/deferred_load.h"
#include "app/load_state.h"
#include "app/memory_budgets.h"
#include "app/program_options.h"
#include "app/view_state.h"
#include "diag/message_output.h"
#include "tests/app/shell_fixture.h"
#include "tests/image/image_fixtures.h"
#include "tests/load/band_reader.h"
#include "tests/support/captured_messages.h"
#include "tests/support/child_process.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/x_windows.h"

// Allocations made to fail: tests/support/sanitizer_options.cpp lets the
// sanitizers' allocators return null.
namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

// A 24 x 8 picture: small enough to cut into 4-texel tiles.
TgaFile& smallPicture() {
    static TgaFile file(24, 8, [](int x, int y, unsigned char rgb[3]) {
        rgb[0] = static_cast<unsigned char>(x * 10);
        rgb[1] = static_cast<unsigned char>(y * 30);
        rgb[2] = 128;
    });
    return file;
}

class DeferredLoadTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        savedTileSize_ = options.requestedTileSize;
        savedBorder_ = options.borderType;
        savedFilter_ = options.textureFilter;
        loadState = LoadState::BeforeFirstIdle;
    }
    void TearDown() override {
        options.requestedTileSize = savedTileSize_;
        options.borderType = savedBorder_;
        options.textureFilter = savedFilter_;
        ShellTest::TearDown();
    }

private:
    int savedTileSize_ = 0, savedBorder_ = 0, savedFilter_ = 0;
};

// Lets GLUT handle events until `done` holds, at most two seconds.
bool pumpUntil(const std::function<bool()>& done) {
    for (const long long deadline = monotonicMs() + 2000; monotonicMs() < deadline;) {
        glutMainLoopEvent();
        if (done()) return true;
        usleep(5000);
    }
    return false;
}

// A key and a click through XTEST on the test's own window and connection.
void typeKey(KeySym key) {
    Display* display = glXGetCurrentDisplay();
    pressKey(display, static_cast<Window>(glXGetCurrentDrawable()), key);
}

TEST_F(DeferredLoadTest, IdleWaitsOneTurnThenLoadsWithInputThenRedraws) {
    std::snprintf(options.panoramaName, sizeof options.panoramaName, "%s", smallPicture().path().c_str());
    options.requestedTileSize = 8;
    // No input callbacks yet, as at startup.
    glutKeyboardFunc(nullptr);
    glutSpecialFunc(nullptr);
    glutMotionFunc(nullptr);
    glutMouseFunc(nullptr);
    const ZylinderPanorama* const before = viewer->panorama();

    EXPECT_EQ(redisplaysAfter([] { onIdle(); }), 0);
    EXPECT_EQ(loadState, LoadState::Loading);
    EXPECT_EQ(viewer->panorama(), before) << "loaded on the first idle call";
    typeKey(XK_g);
    EXPECT_FALSE(pumpUntil([] { return viewer->gridShown(); })) << "a key counted before the load began";

    // The second call starts the load; the calls after it advance it until
    // the panorama is handed over.
    onIdle();
    ASSERT_TRUE(panoramaLoad) << "the second idle call started no load";
    EXPECT_EQ(loadState, LoadState::Loading);
    EXPECT_EQ(viewer->panorama(), before) << "handed over before the load was advanced";
    for (int call = 0; call < 1000 && loadState == LoadState::Loading; ++call) onIdle();
    EXPECT_EQ(loadState, LoadState::Loaded);
    EXPECT_FALSE(panoramaLoad) << "the load outlived its end";
    ASSERT_NE(viewer->panorama(), before);
    EXPECT_EQ(viewer->panorama()->columns * viewer->panorama()->rows, 4 * 2) << "not the 24 x 8 picture in 8-texel tiles";
    EXPECT_EQ(viewer->fadingIn(), 1);
    EXPECT_FLOAT_EQ(viewer->alpha(), 0.0f);

    // Keyboard, special keys, buttons and motion reach the commands now.
    typeKey(XK_g);
    EXPECT_TRUE(pumpUntil([] { return viewer->gridShown(); })) << "'g' did not reach onKey";
    const float heading = viewer->heading();
    typeKey(XK_Left);
    EXPECT_TRUE(pumpUntil([&] { return viewer->heading() != heading; })) << "Left did not reach onSpecialKey";
    Display* display = glXGetCurrentDisplay();
    const Window window = static_cast<Window>(glXGetCurrentDrawable());
    movePointer(display, window, 100, 100);
    pressButton(display, 1, true);
    EXPECT_TRUE(pumpUntil([] { return leftButton == 1; })) << "the press did not reach onMouse";
    movePointer(display, window, 120, 100);
    EXPECT_TRUE(pumpUntil([] { return lastMouseX == 120; })) << "the drag did not reach onMotion";
    pressButton(display, 1, false);
    EXPECT_TRUE(pumpUntil([] { return leftButton == 0; }));

    // From now on the idle calls ask for nothing: the event loop may sleep.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(redisplaysAfter([] { onIdle(); }), 0);
        EXPECT_EQ(loadState, LoadState::Loaded);
    }
}

struct LoadCase {
    const char* label;
    int requestedTileSize, textureFilter, borderType;
    int tileSize, filter, borderMode;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.label; }

const LoadCase kLoadCases[] = {
    {"tile_300_gives_512", 300, 1, 1, 512, GL_LINEAR, 1},
    {"tile_3_gives_4", 3, 1, 1, 4, GL_LINEAR, 1},
    {"tile_600_gives_1024", 600, 1, 1, 1024, GL_LINEAR, 1},
    {"tile_5000_gives_1024", 5000, 1, 1, 1024, GL_LINEAR, 1},
    {"tile_256_stays", 256, 1, 1, 256, GL_LINEAR, 1},
    {"filter_off_is_nearest", 16, 0, 1, 16, GL_NEAREST, 1},
    {"border_0", 16, 1, 0, 16, GL_LINEAR, 0},
    {"border_2", 16, 1, 2, 16, GL_LINEAR, 2},
};

class LoadPanoramaTest : public DeferredLoadTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadPanoramaTest, BuildsThePanoramaFromTheOptionsAndShowsIt) {
    const LoadCase& c = GetParam();
    options.requestedTileSize = c.requestedTileSize;
    options.textureFilter = c.textureFilter;
    options.borderType = c.borderType;
    viewer->setHeading(200.0f);
    loadPanorama(smallPicture().path().c_str());
    const ZylinderPanorama* panorama = viewer->panorama();
    ASSERT_NE(panorama, nullptr);
    EXPECT_EQ(panorama->tileSize, c.tileSize);
    EXPECT_EQ(panorama->filter, c.filter);
    EXPECT_EQ(panorama->borderMode, c.borderMode);
    EXPECT_FLOAT_EQ(panorama->width, 3.0f);
    // Handed over: reset to the picture's left edge and fading in.
    EXPECT_NEAR(viewer->heading(), viewer->horizontalFov() * 0.5f, 1e-4);
    EXPECT_EQ(viewer->fadingIn(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadPanoramaTest, ::testing::ValuesIn(kLoadCases),
                         [](const ::testing::TestParamInfo<LoadCase>& p) { return std::string(p.param.label); });

void loadInChild(const char* name) {
    setMessageSinkForTesting(printBoxToStandardError);
    loadPanorama(name);
    std::fprintf(stderr, "[returned]");
    std::exit(0);
}

TEST_F(DeferredLoadTest, PanoramaThatCannotBeLoadedEndsWithTheErrorBox) {
    const struct {
        const char* name;
        const char* box;
    } cases[] = {
        {"no-such-file.jpg",
         "[Error|Stop]Unable to open file no-such-file.jpg\nThe file cannot be opened: No such file or directory.\n[end]"},
        // Quotes are part of the name, so no such file is found.
        {"\"pano.jpg\"",
         "[Error|Stop]Unable to open file \"pano.jpg\"\nThe file cannot be opened: No such file or directory.\n[end]"},
        {"#NoSuchPicture.jpg",
         "[Error|Stop]Unable to open file #NoSuchPicture.jpg\nThere is no picture of that name built into the viewer.\n[end]"},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(loadInChild(c.name), ExitedWithCode(1), HasSubstr(c.box)) << c.name;
}

// A reader that gives up in the middle of a band, after part of the grid is
// uploaded, ends the load as any picture that cannot be read does, its
// reason carried from the worker to the box.
void failInTheMiddleOfABand() {
    setMessageSinkForTesting(printBoxToStandardError);
    BandPlan plan;
    plan.width = 300;
    plan.height = 200;
    plan.band = 16;
    plan.failAfterRows = 120;
    panoramaLoad = std::make_unique<PanoramaLoad>("band-error.jpg", std::make_unique<BandReader>(plan), emptySource(),
                                                  std::make_unique<ZylinderPanorama>(16, 1, GL_LINEAR));
    for (int call = 0; call < 10000; ++call)
        if (advancePanoramaLoad()) break;
    std::fprintf(stderr, "[returned]");
    std::exit(0);
}

TEST_F(DeferredLoadTest, ReaderFailingInTheMiddleOfABandEndsWithTheErrorBox) {
    EXPECT_EXIT(failInTheMiddleOfABand(), ExitedWithCode(1), 
                HasSubstr("[Error|Stop]Unable to open file band-error.jpg\nThe file ends early: it is cut short or damaged.\n[end]"));
}

// A load still going on when the program ends stops its worker first.
void quitDuringTheLoad() {
    BandPlan plan;
    plan.width = 64;
    plan.height = 64;
    plan.band = 8;
    plan.holdAfterFirstBand = true;
    panoramaLoad = std::make_unique<PanoramaLoad>("held.jpg", std::make_unique<BandReader>(plan), emptySource(),
                                                  std::make_unique<ZylinderPanorama>(16, 1, GL_LINEAR));
    for (int call = 0; call < 20; ++call) advancePanoramaLoad();
    std::fprintf(stderr, "[quitting]");
    std::exit(0);
}

TEST_F(DeferredLoadTest, ExitDuringTheLoadStopsTheWorker) {
    EXPECT_EXIT(quitDuringTheLoad(), ExitedWithCode(0), HasSubstr("[quitting]"));
}

// Files that exist but cannot be shown: the box's second line says why.
TEST_F(DeferredLoadTest, UnreadableFileEndsWithTheBoxAndItsReason) {
    TgaHeader sixteenBits;
    sixteenBits.depth = 16;
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"pano.tga", makeTga(sixteenBits, Bytes(2, 0x7F)),
         "TGA pictures of 16 bits a pixel are not supported: only 8, 24 and 32."},
        {"pano.png", {}, "The file is empty."},
        {"pano.TIFF", {'I', 'I', 42, 0, 8, 0}, "The file ends early: it is cut short or damaged."},
        {"pano.bmp", {'B', 'M', 0, 0}, "This is not a picture this viewer reads: it reads JPEG, PNG, TIFF and TGA files."},
    };
    for (const auto& c : cases) {
        // A death-test child runs the test again, with a folder of its own.
        TempFile file(c.name, c.bytes);
        const std::string ending = std::string("/") + c.name + "\n" + c.reason + "\n[end]";
        EXPECT_EXIT(loadInChild(file.path()), ExitedWithCode(1),
                    ::testing::AllOf(HasSubstr("[Error|Stop]Unable to open file /"), HasSubstr(ending)))
            << c.name;
    }
}

// The box, as for any file that cannot be shown, with libjpeg's own text
// for the reason, then exit 1.
TEST_F(DeferredLoadTest, JpegTheLibraryRejectsEndsWithTheBoxAndTheLibrarysMessage) {
    for (const char* name : {"empty.jpg", "empty.JPEG"}) {
        TempFile file(name, {});
        const std::string ending = std::string("/") + name + "\nNot a JPEG file: starts with 0xff 0xd9\n[end]";
        EXPECT_EXIT(loadInChild(file.path()), ExitedWithCode(1),
                    ::testing::AllOf(HasSubstr("[Error|Stop]Unable to open file /"), HasSubstr(ending)))
            << name;
    }
}

// A picture that cannot be allocated: "not enough Memory!" in the Info box,
// the file and the picture's sizes on its second line, then exit 1, in a
// child that may map only 256 MB more.
TEST_F(DeferredLoadTest, PictureThatCannotBeAllocatedEndsWithNotEnoughMemory) {
    // 400 MB of grey from a file of 1.6 MB that really holds them, loaded
    // whole: without a texture budget no picture is streamed.
    TempFile file("big.jpg", flatGreyJpeg(20000, 20000));
    EXPECT_EXIT(
        {
            limitAddressSpace(256LL << 20);
            memoryBudgets.texture.bytes = 0;
            loadInChild(file.path());
        },
        ExitedWithCode(1),
        ::testing::MatchesRegex("^\\[Info\\|Information\\]not enough Memory!\n/.*/big\\.jpg: 20000 x 20000 pixels\n\\[end\\]$"));
}

// The same picture within the same memory, streamed as the program does with
// its budgets: its rows go to a tile store in a file, never the picture
// whole, and it is shown.
TEST_F(DeferredLoadTest, PictureLargerThanTheMemoryIsShownStreamed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow and quarantine take more than the limit leaves";
#endif
    TempFile file("big.jpg", flatGreyJpeg(20000, 20000));
    EXPECT_EXIT(
        {
            limitAddressSpace(256LL << 20);
            memoryBudgets.texture.bytes = 64u << 20;
            memoryBudgets.store.bytes = 16u << 20;
            loadInChild(file.path());
        },
        ExitedWithCode(0), ::testing::MatchesRegex("^\\[returned\\]$"));
}

}  // namespace
