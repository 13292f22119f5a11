#pragma once
// A message box drawn with Xlib alone, for screens the toolkit cannot draw
// on (an 8-bit palette display) and systems without the toolkit.

// Shows a modal box titled `caption` with `text` in the core "fixed" font
// and an OK button, on the display named by $DISPLAY, on any visual
// (palette, grey or true colour), and returns once Return, Enter, Escape or
// space was pressed, the button clicked or the window closed. Long lines are
// broken at the screen's width and lines beyond its height are left out (the
// caller's standard-error copy holds the whole text). Returns false, having
// shown nothing, when no display can be opened. The caller keeps both texts.
bool showXlibMessageBox(const char* caption, const char* text);
