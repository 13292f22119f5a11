#pragma once
// Modal message boxes.

enum class MessageIcon { Warning, Stop, Information };

// Writes `text` verbatim to standard error, then shows a modal box titled
// `caption` with `text` in a monospace font, one OK button and the given icon,
// and returns when the user has closed it. Usable before any other window
// exists and from inside GLUT callbacks. When no X display can be reached, or
// the toolkit cannot start, only the standard-error copy is written.
void showMessageBox(const char* caption, const char* text, MessageIcon icon);
