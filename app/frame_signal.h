#pragma once
// What the window shows, published after every frame for the end-to-end
// tests: with the environment variable ORBISK_FRAME_SIGNAL set (not empty),
// each buffer swap is followed by the window property _ORBISK_FRAME, a line
// of "name=value" fields separated by spaces:
//   frame      frames swapped so far (the loading screen's too)
//   inputs     inputs handled before the frame was drawn (countInput)
//   screen     "loading" (the loading screen or a load's progress), "view"
//              (a panorama) or "none" (no panorama yet)
//   heading pitch zoom alpha   the camera as drawn
//   fading     1 while a fade or motion-blur trail still runs (alpha below
//              1, which the printed alpha may round away), else 0
//   grid about framerate blur fullscreen   the switches, 0 or 1
//   width height   the viewport
//   eye        the eye's distance behind the centre (0: perspective)
//   hidden     1 once the window is unmapped or iconified (published again
//              without a new frame when that changes; none is drawn then)
//   file       last, to the end of the line: the panorama on screen
// A test that has given n inputs waits for a frame with inputs >= n (and
// whatever else it expects) instead of guessing from pixels or the clock.
// Without the variable nothing is published and nothing is counted.

// Switches the signal on when ORBISK_FRAME_SIGNAL is set and not empty.
void enableFrameSignalFromEnvironment();

// Counts one input handled: a key press (modifiers alone do not count), a
// mouse button's press or release, a wheel notch, a menu entry chosen; with
// the signal on, also asks for a redisplay, so that a frame publishes the
// count even after an input that changes nothing on screen.
void countInput();

// What a swapped frame showed.
// The loading screen, a load's panorama shown with the progress bar while it
// loads, or the view.
enum class ShownScreen { Loading, LoadingView, View };

// Publishes the state after a buffer swap that showed `screen`; needs the
// window's context current.
void signalFrameShown(ShownScreen screen);

// GLUT's window-status callback: when the window goes from shown to hidden
// (GLUT_HIDDEN) or back, publishes the last frame's state again with that
// change; nothing before the first frame. Registered only while the signal
// is on.
void signalWindowStatus(int status);
