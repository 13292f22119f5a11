#pragma once
// Asking the user for a file to open.
#include <string>
#include <vector>

// The kind of file the chooser lists: its label in the chooser's list of
// filters, the extensions (without the dot, matched in any case) and the
// MIME types (may be empty) of the files it shows.
struct FileKinds {
    std::string label;
    std::vector<std::string> extensions;
    std::vector<std::string> mimeTypes;
};

// Shows a modal file chooser titled `title`, opened in `startFolder` (null
// or "": the toolkit's choice), listing the files of `kinds` (an "All files"
// filter comes second), and returns the absolute path of the file the user
// opened, or "" when the user cancelled or no chooser can be shown (no
// display, a screen the toolkit cannot draw on, no toolkit). Main thread
// only; usable from inside GLUT callbacks, whose window is not redrawn
// while the chooser is up. The caller keeps its arguments and owns the
// returned text.
std::string chooseFileToOpen(const char* title, const char* startFolder, const FileKinds& kinds);
