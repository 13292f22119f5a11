#pragma once
// User commands: the GLUT keyboard, special-key, mouse and motion callbacks,
// registered once the panorama load begins, and the popup-menu callback,
// which replays a key. They change the camera (the global `viewer`) and the
// display switches of app_state.h, and ask for a redisplay after everything
// but a mouse button event. All run on the main thread with the window's
// context current.
#include "app/command_table.h"

// Keyboard callback: the command of the key code (app/command_table.h);
// 'q', 'Q' and Escape end the program with exit code 0, every other key,
// also one without a command, asks for a redisplay. The pointer position is
// not used.
void onKey(unsigned char key, int x, int y);

// Special-key callback (GLUT_KEY_*): with motion blur on, any special key
// first lowers the viewer's alpha to 0.3; then the key's command
// (app/command_table.h): the arrows move the picture by 1/zoom degrees in
// their direction; Page Down and Page Up switch to the next and previous
// picture of the panorama's folder. Asks for a redisplay. The pointer
// position is not used.
void onSpecialKey(int key, int x, int y);

// Mouse-button callback: remembers the pointer position and which buttons
// are held; asks for no redisplay. A press of button 3 or 4 is a wheel notch
// (see onMouseWheel), which does ask for one; their releases do nothing.
void onMouse(int button, int state, int x, int y);

// Wheel callback: a notch away from the user (direction above 0) zooms in by
// the zoom keys' step, toward the user out, about the pointer at (x, y) in
// window pixels from the upper left corner: the wall point under the pointer
// stays there as far as the camera's limits allow. With motion blur on, alpha
// drops to 0.1 first. Asks for a redisplay; direction 0 does nothing.
void onMouseWheel(int wheel, int direction, int x, int y);

// Motion callback (pointer moved with a button held), in window pixels from
// the upper left corner: a left drag moves the picture with the pointer by
// 100/zoom degrees per viewport width or height, a middle drag zooms in
// downwards and out upwards. Always remembers the position and asks for a
// redisplay.
void onMotion(int x, int y);

// Menu callback: runs onKey with the entry's value as key code (or
// onSpecialKey with the special key it stands for) and 0, 0 as pointer
// position.
void onMenu(int value);
