#pragma once
// The previous frame for the next one to blend over.
//
// The viewer never clears the window: its fade-in and the motion blur draw a
// translucent frame over what the back buffer still holds. After a buffer
// swap, what the back buffer holds depends on the swap method. Copying
// swaps (Mesa's software rasteriser on X, which the tests run on) leave the
// frame there, and then nothing more is needed. Exchanging or discarding
// swaps leave an older frame or nothing. Reading the front buffer is no way
// out: with Mesa's software rasteriser it does not show what is on screen
// (it reads black). So where the swap does not keep the back buffer, the
// frame is copied into a texture before each swap and drawn back before a
// frame that blends. The swap is tested once, on the loading screen.
// Everything here needs the window's context current.

// Swaps the buffers with glutSwapBuffers and tells whether the swap left the
// frame in the back buffer: the viewport's pixels are read before and after
// the swap and compared.
bool swapBuffersAndCheckBackBufferKept();

// Swaps the buffers and tells, as swapBuffersAndCheckBackBufferKept does,
// whether the swap left the frame in the back buffer. Where it did not, the
// frame it showed is kept afterwards as keepFrame keeps it; where it did,
// nothing is kept. The frame goes through client memory, not through
// keepFrame's copy on the driver's side, which the software rasteriser pays
// the first time with a quarter of a second of shader compilation: the
// loading screen, the first frame, uses this and shows without that delay.
// The OpenGL state is left as it was.
bool swapBuffersKeepingFrame();

// The swap the two functions above make: glutSwapBuffers, or for tests a
// function that swaps as another driver would (null restores glutSwapBuffers).
void setBufferSwapForTesting(void (*swap)());

// Copies the viewport of the back buffer into the texture of keptFrame
// (app/window_state.h), made or grown as needed. Nothing when the viewport is
// empty or wider or higher than the largest texture. The OpenGL state is left as it was.
void keepFrame();

// Draws the frame kept by keepFrame over the viewport of the back buffer,
// opaque and unfiltered; nothing when none is kept or the viewport has
// changed size since. The OpenGL state is left as it was.
void restoreKeptFrame();

// Deletes the texture of keepFrame (if any): nothing is kept any more.
void forgetKeptFrame();
