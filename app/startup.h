#pragma once
// Startup: the argument vector, the options, the colour-depth check, the
// window with its OpenGL state and callbacks, and the popup menu. main runs
// these in order (the options before anything opens the display, glutInit
// before the window), and then enters the GLUT event loop.

// The argument vector handed to glutInit and to the option parser.
struct ArgumentVector {
    int argc;     // entries before the terminating null
    char** argv;  // the program's name, the words, then null
};

// Builds the argument vector from the name the program was started by
// (`program`, its argv[0]) and the command-line words after it: the last
// part of `program` after any '/' first ("orbisk" when it is null or empty),
// so that messages name the program as the user called it, then a copy of
// each word in order, then a null entry. The vector and its strings belong
// to argumentStore and live until the process ends; glutInit may take
// entries out of the vector.
ArgumentVector splitCommandLine(const char* program, int wordCount, const char* const* words);

// The vector the option parser reads: `args` without the options GLUT takes
// for itself wherever they stand ("-display" and "-geometry" with the word
// after them, "-direct", "-indirect", "-iconic", "-gldebug", "-sync"), so
// the command line can be checked before glutInit opens the display. A new
// vector in argumentStore; `args` is left as it is for glutInit.
ArgumentVector withoutGlutOptions(const ArgumentVector& args);

// True when a screen of `bitsPerPixel` can show the viewer: 15 bits or more,
// or 0 (no display could be asked; glutInit then reports that).
bool colorDepthAccepted(int bitsPerPixel);

// Ends the program with the "Error" box "Please change to 16 bit color depth
// or more!\n" when the screen has fewer than 15 bits per pixel.
void checkColorDepth();

// Gives the panorama record of optionTable the default "#Test.jpg" when that
// picture is embedded, and says whether it is.
bool giveDefaultPanorama();

// Fills the option values from the arguments against optionTable. Makes
// "#Test.jpg" the default panorama when that picture is embedded, shows the
// usage box when there are no arguments and no default, and ends the program
// through errorOutput on any argument the parser rejects or a "-border" value
// other than 0, 1 or 2. Switches on the trace categories that the
// environment variable ORBISK_TRACE names (switchOnTrace). Returns only on
// success.
void processOptions(int argc, char** argv);

// Removes the tile store files that runs ended by a kill left behind, in
// every directory a store file may go to (storeDirectoryCandidates; none is
// made), tracing each directory's count under 'f'. A store in use by a
// running instance stays: its file is locked.
void removeStaleStoreFiles();

// Makes `categories` the trace categories (the message output keeps them): a string
// of category letters ('f' files, 'm' commands and mouse, 't' tile textures,
// 'v' viewer projection), or "all" for every category; null or empty
// switches the trace off.
void switchOnTrace(const char* categories);

// Creates the 512 x 384 double-buffered window titled "Orbisk" (fullscreen
// when asked), registers the reshape, display (displayFirstFrame), idle and
// frame-rate timer callbacks and applies applyWindowGlState. Needs glutInit.
void initWindow();

// The display callback of the window's first frame: the loading screen
// (displayLoading, which hands later frames to displayFrame), then the popup
// menu (createMenu). freeglut gives a menu a window and a GL context of its
// own; made once the loading screen shows, it does not hold that up.
void displayFirstFrame();

// Creates the popup menu from the command table's menuEntries() and attaches
// it to the right button of the current window.
void createMenu();
