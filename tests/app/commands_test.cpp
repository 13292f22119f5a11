// The quit commands, the menu's replay of keys, the mouse state and the first
// step of the idle load machine.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/deferred_load.h"
#include "app/startup.h"

namespace {

using ::testing::ExitedWithCode;

TEST(Commands, QuitKeysEndTheProgramWithExitCodeZero) {
    const unsigned char quitKeys[] = {'q', 'Q', 27};
    for (unsigned char key : quitKeys)
        EXPECT_EXIT(onKey(key, 0, 0), ExitedWithCode(0), "") << "key " << int(key);
}

TEST(Commands, ExitMenuEntryReplaysEscapeAndEndsWithExitCodeZero) {
    const MenuEntry& exitEntry = menuEntries[menuEntryCount - 1];
    EXPECT_EXIT(onMenu(exitEntry.value), ExitedWithCode(0), "");
}

TEST(Commands, MouseButtonsAndPositionAreRemembered) {
    const struct {
        int button, state, x, y;
        int left, middle, right;
    } steps[] = {
        {GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 20, 1, 0, 0},   {GLUT_MIDDLE_BUTTON, GLUT_DOWN, 11, 21, 1, 1, 0},
        {GLUT_LEFT_BUTTON, GLUT_UP, 12, 22, 0, 1, 0},     {GLUT_RIGHT_BUTTON, GLUT_DOWN, 13, 23, 0, 1, 1},
        {GLUT_MIDDLE_BUTTON, GLUT_UP, 14, 24, 0, 0, 1},   {GLUT_RIGHT_BUTTON, GLUT_UP, 15, 25, 0, 0, 0},
    };
    for (const auto& s : steps) {
        onMouse(s.button, s.state, s.x, s.y);
        EXPECT_EQ(lastMouseX, s.x);
        EXPECT_EQ(lastMouseY, s.y);
        EXPECT_EQ(leftButton, s.left);
        EXPECT_EQ(middleButton, s.middle);
        EXPECT_EQ(rightButton, s.right);
    }
}

TEST(DeferredLoad, FirstIdleCallOnlyAdvancesTheState) {
    ASSERT_EQ(loadState, 0);
    onIdle();
    EXPECT_EQ(loadState, 1);
}

}  // namespace
