#pragma once
// The OpenGL state the window starts with and everything draws on top of.

// Sets the current context's state the viewer and the overlays expect: no
// depth test, lighting or dithering, 2D texturing on, flat shading, the
// nicest line and perspective hints, 0.8-pixel lines, and blending on with
// source alpha over one minus source alpha, so translucent frames and
// overlays mix with what is already in the buffer. Needs a current context.
void applyWindowGlState();
