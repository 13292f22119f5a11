// The viewer's entry point: startup, then the GLUT event loop, which ends the
// process itself (quit commands, closing the window, error boxes).
#include <GL/glut.h>

#include "app/shell_objects.h"
#include "app/startup.h"
#include "app/usage.h"

int main(int argc, char** argv) {
    // Help and version need no display: they are answered before anything
    // talks to the X server.
    answerHelpOrVersion(argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv);
    ArgumentVector args = splitCommandLine(argc > 0 ? argv[0] : nullptr, argc > 0 ? argc - 1 : 0,
                                           argc > 0 ? argv + 1 : argv);
    // The command line is checked before anything opens the display, so its
    // errors reach standard error also where there is none.
    const ArgumentVector optionWords = withoutGlutOptions(args);
    processOptions(optionWords.argc, optionWords.argv);
    // A tile store file left by a killed run is found by its free lock.
    removeStaleStoreFiles();
    checkColorDepth();
    glutInit(&args.argc, args.argv);
    // The load, the about picture and the camera end in the order this
    // object knows, also when a callback ends the program through exit().
    ShellObjects objects;
    // The popup menu is made after the first frame (displayFirstFrame).
    initWindow();
    glutMainLoop();
    return 0;
}
