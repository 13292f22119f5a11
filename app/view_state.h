#pragma once
// The view: the camera and what moves it. The camera is the one of the
// ShellObjects (app/shell_objects.cpp sets `viewer`); motion blur and the
// pointer belong to the commands (app/commands.cpp), which the display and
// the rate report read.
#include "viewer/zylinder_viewer.h"

// The camera through which commands and display reach the panorama: the one
// of the ShellObjects that main made (app/shell_objects.h); null before and
// after it.
extern ZylinderViewer* viewer;

// Motion blur: the moves lower the camera's alpha, so frames leave trails.
extern bool motionBlur;

// Mouse buttons held and the last pointer position seen. The right button
// belongs to the popup menu and never reaches the mouse callback.
extern bool leftButton;
extern bool middleButton;
extern int lastMouseX;
extern int lastMouseY;
