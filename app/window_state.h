#pragma once
// The window: its size outside fullscreen mode (owned by the fullscreen
// command, app/commands.cpp), the size the loading screen was drawn for
// (app/display.cpp) and how the frames are kept across a swap
// (app/frame_memory.cpp).
#include <GL/gl.h>

// Window size restored when fullscreen mode is left; only the fullscreen
// command reads and writes them (512 x 384 at start).
extern int savedWindowWidth;
extern int savedWindowHeight;

// The viewport size the loading screen was last drawn for: a window resized
// during a load needs it drawn anew.
extern GLint loadingScreenWidth;
extern GLint loadingScreenHeight;

// Whether the buffer swap keeps the frame in the back buffer, as the loading
// screen found; true until then. Where it does not, displayFrame keeps a copy
// of each frame and draws it back before a frame that blends
// (app/frame_memory.h).
extern bool backBufferKeptAfterSwap;

// The texture holding the frame kept by keepFrame, its size and the viewport
// it was taken of.
struct KeptFrame {
    GLuint texture = 0;
    GLint textureWidth = 0;
    GLint textureHeight = 0;
    GLint width = 0;  // 0: nothing kept
    GLint height = 0;
};
extern KeptFrame keptFrame;
