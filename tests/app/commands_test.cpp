// The commands behind keys, special keys, mouse and menu, on the real camera
// with the built-in panorama: what each changes, what it leaves alone, and
// whether it asks for a redisplay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/glut.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/overlay_state.h"
#include "app/program_options.h"
#include "app/startup.h"
#include "app/view_state.h"
#include "app/window_state.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/captured_messages.h"
#include "tests/support/gl_test_context.h"
#include "tiles/resource_tile.h"

namespace {

using ::testing::ExitedWithCode;

// The lowest zoom the camera allows for the built-in picture: 50 degrees over
// the wall's 62.08.
constexpr float kZoomFloor = 0.80540f;
// Half the horizontal field of view of the reset view (512 x 384, zoom 1).
constexpr float kResetHeading = 33.3333f;

// Everything a command may change, read at once.
struct Observed {
    // The first four are the display flags, read as ints; the last four are the camera's values.
    int grid, about, blur, framerate;
    float heading, pitch, zoom, alpha;

    // Gathers the viewer's values and the global flags in one call, so a test can compare a whole
    // state at once.
    static Observed now() {
        return Observed{viewer->gridShown(), showAbout,      motionBlur,  showFramerate,
                        viewer->heading(),  viewer->pitch(),  viewer->zoom(), viewer->alpha()};
    }
};

// Flags must match exactly. Angles are allowed 1e-3, zoom 1e-4 and alpha 1e-6 of float rounding.
void expectSame(const Observed& actual, const Observed& expected) {
    EXPECT_EQ(actual.grid, expected.grid) << "showGrid";
    EXPECT_EQ(actual.about, expected.about) << "showAbout";
    EXPECT_EQ(actual.blur, expected.blur) << "motionBlur";
    EXPECT_EQ(actual.framerate, expected.framerate) << "showFramerate";
    EXPECT_NEAR(actual.heading, expected.heading, 1e-3) << "heading";
    EXPECT_NEAR(actual.pitch, expected.pitch, 1e-3) << "pitch";
    EXPECT_NEAR(actual.zoom, expected.zoom, 1e-4) << "zoom";
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-6) << "alpha";
}

class CommandsTest : public ShellTest {
protected:
    // Every test starts with the About picture loaded from the resource, so the About command has
    // pixels to upload unless a test clears the tile.
    void SetUp() override {
        ShellTest::SetUp();
        aboutTile = loadTileFromResource("Loading.tga");
    }
};

// ---------------------------------------------------------------------------
// Keys

struct KeyCase {
    const char* label;
    unsigned char key;
    Observed before;
    Observed after;
    const char* trace;  // the 'm' debug text, or ""
};

// Lets gtest print a case by its label instead of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.label; }

// Starting points: the reset view, with motion blur off or on, and a view
// moved away from it with the grid on.
constexpr Observed kStart{0, 0, 0, 0, kResetHeading, 0.0f, 1.0f, 1.0f};
// kStartBlur is kStart with motion blur on. kMoved and kMovedBlur have heading 100, pitch 3, zoom
// 1.5 and the grid shown.
constexpr Observed kStartBlur{0, 0, 1, 0, kResetHeading, 0.0f, 1.0f, 1.0f};
constexpr Observed kMoved{1, 0, 0, 0, 100.0f, 3.0f, 1.5f, 1.0f};
constexpr Observed kMovedBlur{1, 0, 1, 0, 100.0f, 3.0f, 1.5f, 1.0f};

// Takes o by value and returns the changed copy, so the starting constants stay as they are; the
// capture-free lambdas in the table convert to this function pointer.
Observed with(Observed o, void (*change)(Observed&)) {
    change(o);
    return o;
}

const KeyCase kKeyCases[] = {
    {"g_switches_the_grid_on", 'g', kStart, with(kStart, [](Observed& o) { o.grid = 1; }), ""},
    {"G_switches_it_off", 'G', kMoved, with(kMoved, [](Observed& o) { o.grid = 0; }), ""},
    // The reset starts from the field of view at the zoom before it: 1.5.
    {"space_resets_and_clears_the_grid", ' ', kMoved,
     with(kStart, [](Observed& o) { o.heading = kResetHeading / 1.5f; }), ""},
    {"space_at_zoom_1", ' ', with(kMoved, [](Observed& o) { o.zoom = 1.0f; }), kStart, ""},
    {"space_with_blur_is_a_jump", ' ', kMovedBlur,
     with(kStartBlur, [](Observed& o) { o.heading = kResetHeading / 1.5f; o.alpha = 0.1f; }), ""},
    {"plus_zooms_in_by_a_tenth", '+', kStart, with(kStart, [](Observed& o) { o.zoom = 1.1f; }), ""},
    {"minus_zooms_out_by_a_tenth", '-', kStart, with(kStart, [](Observed& o) { o.zoom = 0.9f; }), ""},
    {"plus_with_blur", '+', kStartBlur, with(kStartBlur, [](Observed& o) { o.zoom = 1.1f; o.alpha = 0.1f; }), ""},
    {"minus_with_blur", '-', kStartBlur, with(kStartBlur, [](Observed& o) { o.zoom = 0.9f; o.alpha = 0.1f; }), ""},
    {"question_mark_shows_about", '?', kStart, with(kStart, [](Observed& o) { o.about = 1; }), "show About on\n"},
    {"a_shows_about", 'a', kStart, with(kStart, [](Observed& o) { o.about = 1; }), "show About on\n"},
    {"A_shows_about", 'A', kStart, with(kStart, [](Observed& o) { o.about = 1; }), "show About on\n"},
    {"h_shows_about", 'h', kStart, with(kStart, [](Observed& o) { o.about = 1; }), "show About on\n"},
    {"H_shows_about", 'H', kStart, with(kStart, [](Observed& o) { o.about = 1; }), "show About on\n"},
    {"b_switches_motion_blur_on", 'b', kStart, kStartBlur, ""},
    {"B_switches_it_off", 'B', kStartBlur, kStart, ""},
    {"f_shows_the_frame_rate", 'f', kStart, with(kStart, [](Observed& o) { o.framerate = 1; }),
     "show Framerate on\n"},
    // Keys without a command change nothing, blur or not.
    {"x_does_nothing", 'x', kMovedBlur, kMovedBlur, ""},
    {"zero_does_nothing", '\0', kMovedBlur, kMovedBlur, ""},
    {"high_code_does_nothing", 0xE4, kMovedBlur, kMovedBlur, ""},
};

// Writes each field back to the global or viewer setter it came from, the inverse of
// Observed::now.
void apply(const Observed& o) {
    viewer->setGridShown(o.grid);
    showAbout = o.about;
    motionBlur = o.blur;
    showFramerate = o.framerate;
    viewer->setZoom(o.zoom);
    viewer->setHeading(o.heading);
    viewer->setPitch(o.pitch);
    viewer->setAlpha(o.alpha);
}

class KeyTableTest : public CommandsTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTableTest, ChangesWhatTheKeyNamesAndAsksForARedisplay) {
    const KeyCase& c = GetParam();
    apply(c.before);
    // A case that starts with About shown also gets its texture downloaded, so the state matches
    // what the About key itself would leave.
    if (c.before.about) aboutTile->download(GL_REPLACE, GL_LINEAR, GL_CLAMP);
    CapturedMessages messages("m");
    // Every key, including those without a command, asks for exactly one redisplay; the position
    // 17, 23 is arbitrary.
    EXPECT_EQ(redisplaysAfter([&] { onKey(c.key, 17, 23); }), 1);
    expectSame(Observed::now(), c.after);
    // Only the 'm' messages are collected, and each case names the text it expects, with "" for
    // none.
    EXPECT_EQ(messages.joinedText(), c.trace);
}

// Each instance is named after its label, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(Table, KeyTableTest, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.label); });

// Zoom steps multiply: 2 × 1.1 = 2.2, then 2.2 × 0.9 = 1.98, so plus followed by minus does not
// return to 2.
TEST_F(CommandsTest, PlusThenMinusLeavesTheZoomAtNinetyNineHundredths) {
    viewer->setZoom(2.0f);
    onKey('+', 0, 0);
    onKey('-', 0, 0);
    EXPECT_NEAR(viewer->zoom(), 2.0f * 0.99f, 1e-5);
}

// From zoom 1, ten steps of 0.9 would reach about 0.349, which is below the floor of 0.8054, so
// the zoom stops at the floor.
TEST_F(CommandsTest, ZoomingOutStopsAtTheWall) {
    for (int i = 0; i < 10; ++i) onKey('-', 0, 0);
    EXPECT_NEAR(viewer->zoom(), kZoomFloor, 1e-4);
}

TEST_F(CommandsTest, QuitKeysEndTheProgramWithExitCodeZero) {
    // 27 is the Escape code. EXPECT_EXIT runs each key in a child process and requires exit code
    // 0.
    for (int key : {int{'q'}, int{'Q'}, 27})
        EXPECT_EXIT(onKey(static_cast<unsigned char>(key), 0, 0), ExitedWithCode(0), "") << "key " << key;
}

// ---------------------------------------------------------------------------
// About picture

TEST_F(CommandsTest, AboutMakesAndDeletesTheTextureEachTimeWithTheSamePicture) {
    ASSERT_NE(aboutTile->image(), nullptr);
    std::vector<unsigned char> first;
    // Three rounds of show and hide. Each show must make a live texture whose level 0, read back
    // as RGBA, equals the first round's. Each hide must delete that texture and set the id back to
    // 0.
    for (int round = 0; round < 3; ++round) {
        onKey('?', 0, 0);
        ASSERT_EQ(showAbout, 1);
        const GLuint texture = aboutTile->textureId();
        ASSERT_NE(texture, 0u) << "round " << round;
        ASSERT_TRUE(glIsTexture(texture));
        // Four bytes for each texel of the tile, matching the GL_RGBA, GL_UNSIGNED_BYTE read
        // below.
        std::vector<unsigned char> pixels(static_cast<size_t>(aboutTile->width()) * aboutTile->height() * 4);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        if (round == 0)
            first = pixels;
        else
            EXPECT_EQ(pixels, first) << "round " << round;

        onKey('?', 0, 0);
        EXPECT_EQ(showAbout, 0);
        EXPECT_EQ(aboutTile->textureId(), 0u);
        EXPECT_FALSE(glIsTexture(texture)) << "the texture of round " << round << " is still there";
        // The pixels stay for the next time.
        EXPECT_NE(aboutTile->image(), nullptr);
    }
}

// Reads back the bound texture's filters and wraps after an About key: linear both ways, clamped
// on s and t.
TEST_F(CommandsTest, AboutUploadsWithReplaceLinearAndClamp) {
    onKey('a', 0, 0);
    glBindTexture(GL_TEXTURE_2D, aboutTile->textureId());
    const struct {
        GLenum name;
        GLint value;
    } parameters[] = {{GL_TEXTURE_MIN_FILTER, GL_LINEAR},
                      {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                      {GL_TEXTURE_WRAP_S, GL_CLAMP},
                      {GL_TEXTURE_WRAP_T, GL_CLAMP}};
    for (const auto& p : parameters) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, p.name, &value);
        EXPECT_EQ(value, p.value) << "parameter 0x" << std::hex << p.name;
    }
    // The mode belongs to the texture unit: the tile carries it for the
    // overlay's draw, which sets it.
    EXPECT_EQ(aboutTile->envMode(), GL_REPLACE);
}

TEST_F(CommandsTest, AboutBeforeTheLoadingScreenHasNoPictureAndChangesNothing) {
    // With no tile the key still asks for one redisplay, but About stays off.
    aboutTile.reset();
    EXPECT_EQ(redisplaysAfter([] { onKey('?', 0, 0); }), 1);
    EXPECT_EQ(showAbout, 0);
}

// ---------------------------------------------------------------------------
// Fullscreen (the window itself is checked on the real program)

TEST_F(CommandsTest, FullscreenSavesTheWindowSizeAndTheSecondPressRestoresIt) {
    CapturedMessages messages("m");
    // The saved size is first set to 1, so the first press must overwrite it with the window's
    // current 512 × 384, and the second press must leave it unchanged.
    savedWindowWidth = savedWindowHeight = 1;
    onKey('F', 0, 0);
    EXPECT_EQ(options.fullscreen, 1);
    EXPECT_EQ(savedWindowWidth, glutGet(GLUT_WINDOW_WIDTH));
    EXPECT_EQ(savedWindowHeight, glutGet(GLUT_WINDOW_HEIGHT));
    EXPECT_EQ(savedWindowWidth, 512);
    EXPECT_EQ(savedWindowHeight, 384);
    onKey('F', 0, 0);
    EXPECT_EQ(options.fullscreen, 0);
    EXPECT_EQ(savedWindowWidth, 512);
    EXPECT_EQ(messages.joinedText(), "Fullscreen on\nFullscreen off\n");
}

TEST_F(CommandsTest, FullscreenStartLeavesForTheInitialSize) {
    // When fullscreen was already on at start and nothing was saved, pressing F turns it off and
    // the saved size comes out as 512 × 384.
    options.fullscreen = 1;  // as "-full yes" leaves it
    onKey('F', 0, 0);
    EXPECT_EQ(options.fullscreen, 0);
    EXPECT_EQ(savedWindowWidth, 512);
    EXPECT_EQ(savedWindowHeight, 384);
}

// ---------------------------------------------------------------------------
// Special keys

struct SpecialCase {
    const char* label;
    int key;
    // Both changes are expected in degrees; left and up raise heading and pitch, right and down
    // lower them.
    float zoom;  // before; the camera raises it to its floor
    float headingChange;
    float pitchChange;
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.label; }

// At zoom z one arrow step moves the view by 1/z degrees: 1 at zoom 1, 0.5 at zoom 2, and at the
// raised floor 1 / 0.8054 ≈ 1.2416.
const SpecialCase kSpecialCases[] = {
    {"left_at_zoom_1", GLUT_KEY_LEFT, 1.0f, 1.0f, 0.0f},
    {"right_at_zoom_1", GLUT_KEY_RIGHT, 1.0f, -1.0f, 0.0f},
    {"up_at_zoom_1", GLUT_KEY_UP, 1.0f, 0.0f, 1.0f},
    {"down_at_zoom_1", GLUT_KEY_DOWN, 1.0f, 0.0f, -1.0f},
    {"left_at_zoom_2", GLUT_KEY_LEFT, 2.0f, 0.5f, 0.0f},
    {"right_at_zoom_2", GLUT_KEY_RIGHT, 2.0f, -0.5f, 0.0f},
    {"up_at_zoom_2", GLUT_KEY_UP, 2.0f, 0.0f, 0.5f},
    {"down_at_zoom_2", GLUT_KEY_DOWN, 2.0f, 0.0f, -0.5f},
    // Zoom 0.5 is raised to the floor, and the step follows the raised value.
    {"left_at_raised_zoom", GLUT_KEY_LEFT, 0.5f, 1.0f / kZoomFloor, 0.0f},
    {"f1_moves_nothing", GLUT_KEY_F1, 1.0f, 0.0f, 0.0f},
    {"page_up_moves_nothing", GLUT_KEY_PAGE_UP, 1.0f, 0.0f, 0.0f},
};

// Each special case runs twice, with motion blur off and with it on.
class SpecialKeyTest : public CommandsTest,
                       public ::testing::WithParamInterface<std::tuple<SpecialCase, int /*motionBlur*/>> {};

// Heading 100 keeps every step away from the wrap at 0 and 360. With blur on, alpha is expected to
// be 0.3 after an arrow key, while the zoom keys in the key table leave 0.1.
TEST_P(SpecialKeyTest, MovesByOneOverZoomAndBlursWhenAsked) {
    const SpecialCase& c = std::get<0>(GetParam());
    motionBlur = std::get<1>(GetParam());
    viewer->setZoom(c.zoom);
    viewer->setHeading(100.0f);
    const Observed before = Observed::now();
    EXPECT_EQ(redisplaysAfter([&] { onSpecialKey(c.key, 3, 4); }), 1);
    Observed expected = before;
    expected.heading += c.headingChange;
    expected.pitch += c.pitchChange;
    if (motionBlur) expected.alpha = 0.3f;
    expectSame(Observed::now(), expected);
}

// Instance names are the label followed by _blur or _plain.
INSTANTIATE_TEST_SUITE_P(Table, SpecialKeyTest,
                         ::testing::Combine(::testing::ValuesIn(kSpecialCases), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<SpecialKeyTest::ParamType>& p) {
                             return std::string(std::get<0>(p.param).label) +
                                    (std::get<1>(p.param) ? "_blur" : "_plain");
                         });

TEST_F(CommandsTest, ArrowsWrapTheHeadingAndStopThePitchAtTheWall) {
    // 359.5 + 1 = 360.5 wraps to 0.5, and the right arrow takes it back to 359.5.
    viewer->setHeading(359.5f);
    onSpecialKey(GLUT_KEY_LEFT, 0, 0);
    EXPECT_NEAR(viewer->heading(), 0.5f, 1e-4);
    onSpecialKey(GLUT_KEY_RIGHT, 0, 0);
    EXPECT_NEAR(viewer->heading(), 359.5f, 1e-4);
    // Ten up steps at zoom 1 would add 10 degrees, but the pitch stops near 6.04.
    for (int i = 0; i < 10; ++i) onSpecialKey(GLUT_KEY_UP, 0, 0);
    EXPECT_NEAR(viewer->pitch(), 6.04f, 0.01f);
}

// ---------------------------------------------------------------------------
// Mouse

TEST_F(CommandsTest, ButtonsArePositionAndFlagsWithTraceAndNoRedisplay) {
    // Each event records its position. Left and middle each set or clear only their own flag,
    // while the right button changes neither. No event changes the view or asks for a redisplay.
    CapturedMessages messages("m");
    const struct {
        int button, state, x, y;
        bool left, middle;
    } steps[] = {
        {GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 20, true, false}, {GLUT_MIDDLE_BUTTON, GLUT_DOWN, 11, 21, true, true},
        {GLUT_LEFT_BUTTON, GLUT_UP, 12, 22, false, true},
        // The right button is the menu's: it changes no button flag.
        {GLUT_RIGHT_BUTTON, GLUT_DOWN, 13, 23, false, true},
        {GLUT_MIDDLE_BUTTON, GLUT_UP, 14, 24, false, false}, {GLUT_RIGHT_BUTTON, GLUT_UP, 15, 25, false, false},
    };
    std::string trace;
    for (const auto& s : steps) {
        const Observed before = Observed::now();
        EXPECT_EQ(redisplaysAfter([&] { onMouse(s.button, s.state, s.x, s.y); }), 0);
        expectSame(Observed::now(), before);
        EXPECT_EQ(lastMouseX, s.x);
        EXPECT_EQ(lastMouseY, s.y);
        EXPECT_EQ(leftButton, s.left);
        EXPECT_EQ(middleButton, s.middle);
        // Each event adds one trace line with the two flags after it, and right always reads 0.
        trace += "Buttons: left=" + std::to_string(s.left ? 1 : 0) + " middle=" + std::to_string(s.middle ? 1 : 0) +
                 " right=0\n";
    }
    EXPECT_EQ(messages.joinedText(), trace);
}

struct DragCase {
    const char* label;
    int left, middle, blur;
    // All positions lie in the 512 × 384 viewport the tests use.
    int fromX, fromY, toX, toY;  // 512 x 384 viewport
    float startZoom;
    float headingChange, pitchChange, zoomAfter, alphaAfter;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.label; }

// At zoom 1 the drag cases come to 100 degrees per window width or height, divided by the zoom:
// 128 of 512 pixels gives 25 degrees, and 12 of 384 gives 3.125. For the middle button, 38 of 384
// is about 0.099, and 1 + 5 × 0.099 ≈ 1.495.
const DragCase kDragCases[] = {
    // A quarter of the width to the right: the picture follows, 25 degrees.
    {"left_right_quarter", 1, 0, 0, 100, 100, 228, 100, 1.0f, -25.0f, 0.0f, 1.0f, 1.0f},
    {"left_left_quarter_at_zoom_2", 1, 0, 0, 228, 100, 100, 100, 2.0f, 12.5f, 0.0f, 2.0f, 1.0f},
    // Up by 12 pixels of 384: the picture moves up, the view down.
    {"left_up", 1, 0, 0, 100, 100, 100, 88, 1.0f, 0.0f, 3.125f, 1.0f, 1.0f},
    {"left_down", 1, 0, 0, 100, 100, 100, 112, 1.0f, 0.0f, -3.125f, 1.0f, 1.0f},
    {"left_with_blur", 1, 0, 1, 100, 100, 228, 100, 1.0f, -25.0f, 0.0f, 1.0f, 0.3f},
    // Down by a tenth of the height: zoom times 1.5.
    {"middle_down", 0, 1, 0, 100, 100, 100, 138, 1.0f, 0.0f, 0.0f, 1.0f + 5.0f * 38.0f / 384.0f, 1.0f},
    {"middle_up", 0, 1, 0, 100, 138, 100, 100, 2.0f, 0.0f, 0.0f, 2.0f * (1.0f - 5.0f * 38.0f / 384.0f), 1.0f},
    {"middle_with_blur", 0, 1, 1, 100, 100, 100, 138, 1.0f, 0.0f, 0.0f, 1.0f + 5.0f * 38.0f / 384.0f, 0.1f},
    {"left_wins_over_middle", 1, 1, 1, 100, 100, 228, 100, 1.0f, -25.0f, 0.0f, 1.0f, 0.3f},
    // Upwards by a fifth or more the factor 1 + 5 dy is not positive; one
    // event divides the zoom by ten at most.
    {"middle_up_a_fifth", 0, 1, 0, 100, 200, 100, 123, 10.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    {"middle_up_half", 0, 1, 0, 100, 300, 100, 108, 10.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    {"middle_up_a_sixth", 0, 1, 0, 100, 200, 100, 135, 10.0f, 0.0f, 0.0f, 10.0f * (1.0f - 5.0f * 65.0f / 384.0f),
     1.0f},
    // The camera's floor still holds below that.
    {"middle_up_a_fifth_at_zoom_1", 0, 1, 0, 100, 200, 100, 123, 1.0f, 0.0f, 0.0f, kZoomFloor, 1.0f},
    {"no_button", 0, 0, 1, 100, 100, 300, 300, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
};

class DragTest : public CommandsTest, public ::testing::WithParamInterface<DragCase> {};

// Buttons and the last position are set by hand before one motion event. Even with no button down
// there is one redisplay, the zoom stays above zero, and the last position always moves to the
// event's point.
TEST_P(DragTest, MovesTheViewByTheDragAndAsksForARedisplay) {
    const DragCase& c = GetParam();
    viewer->setZoom(c.startZoom);
    viewer->setHeading(100.0f);
    motionBlur = c.blur;
    leftButton = c.left;
    middleButton = c.middle;
    lastMouseX = c.fromX;
    lastMouseY = c.fromY;
    const Observed before = Observed::now();
    EXPECT_EQ(redisplaysAfter([&] { onMotion(c.toX, c.toY); }), 1);
    Observed expected = before;
    expected.heading += c.headingChange;
    expected.pitch += c.pitchChange;
    expected.zoom = c.zoomAfter;
    expected.alpha = c.alphaAfter;
    expectSame(Observed::now(), expected);
    EXPECT_GT(viewer->zoom(), 0.0f);
    EXPECT_EQ(lastMouseX, c.toX);
    EXPECT_EQ(lastMouseY, c.toY);
}

INSTANTIATE_TEST_SUITE_P(Table, DragTest, ::testing::ValuesIn(kDragCases),
                         [](const ::testing::TestParamInfo<DragCase>& p) { return std::string(p.param.label); });

// A zero-sized viewport leaves nothing to scale a drag by. Neither a left drag nor a middle drag
// may move the view or make the heading NaN, but the last mouse position is still updated.
TEST_F(CommandsTest, DragOverAnEmptyViewportMovesNothing) {
    viewer->reshape(0, 0);
    const Observed before = Observed::now();
    leftButton = 1;
    lastMouseX = lastMouseY = 10;
    onMotion(50, 60);
    leftButton = 0;
    middleButton = 1;
    onMotion(70, 80);
    expectSame(Observed::now(), before);
    EXPECT_FALSE(std::isnan(viewer->heading()));
    EXPECT_EQ(lastMouseX, 70);
    EXPECT_EQ(lastMouseY, 80);
}

// ---------------------------------------------------------------------------
// Menu

// Each entry but those that leave the process or its window or open a
// dialog, and those that switch panoramas, does what its key does.
TEST_F(CommandsTest, MenuEntriesReplayTheirKeys) {
    for (size_t i = 0; i < menuEntries().size(); ++i) {
        const int value = menuEntries()[i].value;
        // Escape ends the process, and the comment above says which kinds of entries 'i', 'F' and
        // 'o' stand for; the test skips these.
        if (value == 27 || value == 'i' || value == 'F' || value == 'o') continue;
        // Those of special keys switch panoramas (panorama_switch_test.cpp).
        if (value >= kMenuSpecialKeyBase) continue;
        SCOPED_TRACE(menuEntries()[i].label);
        // The same state as kMovedBlur, set again before both the key run and the menu run.
        const Observed start{1, 0, 1, 0, 100.0f, 3.0f, 1.5f, 1.0f};

        apply(start);
        onKey(static_cast<unsigned char>(value), 0, 0);
        const Observed byKey = Observed::now();
        // About is closed after each run, so the next run starts with it off and its texture
        // deleted.
        if (showAbout) onKey('?', 0, 0);

        apply(start);
        EXPECT_EQ(redisplaysAfter([&] { onMenu(value); }), 1);
        const Observed byMenu = Observed::now();
        if (showAbout) onKey('?', 0, 0);

        expectSame(byMenu, byKey);
        // The entry must change at least one of these fields; alpha and pitch are not counted.
        EXPECT_FALSE(byKey.grid == start.grid && byKey.about == start.about && byKey.blur == start.blur &&
                     byKey.framerate == start.framerate && byKey.zoom == start.zoom && byKey.heading == start.heading)
            << "the entry changed nothing";
    }
}

TEST_F(CommandsTest, ExitMenuEntryReplaysEscapeAndEndsWithExitCodeZero) {
    // The Exit entry is the menu's last, and running it must end the process with code 0, as
    // Escape does.
    const MenuEntry& exitEntry = menuEntries().back();
    EXPECT_EXIT(onMenu(exitEntry.value), ExitedWithCode(0), "");
}

}  // namespace
