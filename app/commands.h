#pragma once
// User commands: the GLUT keyboard, special-key, mouse and motion callbacks,
// registered once the panorama load begins, and the popup-menu callback,
// which replays a key.

// Keyboard callback: one command per key code; 'q', 'Q' and Escape end the
// program with exit code 0. The pointer position is not used.
void onKey(unsigned char key, int x, int y);

// Special-key callback (GLUT_KEY_*); the pointer position is not used.
void onSpecialKey(int key, int x, int y);

// Mouse-button callback: remembers the pointer position and which buttons
// are held.
void onMouse(int button, int state, int x, int y);

// Motion callback (pointer moved with a button held), in window pixels from
// the upper left corner.
void onMotion(int x, int y);

// Menu callback: runs onKey with the entry's value as key code.
void onMenu(int value);
