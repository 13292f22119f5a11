// Shows the file chooser once, as the viewer's "Open..." does, and prints
// what it returned: "chosen:<path>" on standard output, then exits 0.
//   file_chooser_probe START_FOLDER          straight from main
//   file_chooser_probe --glut START_FOLDER   from inside a GLUT display
//                                            callback, with a GLUT window up
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_chooser.h"

namespace {

const char* startFolder = nullptr;

void chooseAndPrint() {
    const FileKinds panoramas{"Panoramas", {"jpg", "jpeg", "tga"}, {"image/jpeg", "image/x-tga"}};
    const std::string chosen = chooseFileToOpen("Open Panorama", startFolder, panoramas);
    std::printf("chosen:%s\n", chosen.c_str());
    std::fflush(stdout);
}

void displayThenChoose() {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
    chooseAndPrint();
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--glut") == 0) {
        startFolder = argv[2];
        glutInit(&argc, argv);
        glutInitWindowSize(320, 240);
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
        glutCreateWindow("Chooser Host");
        glutDisplayFunc(displayThenChoose);
        glutMainLoop();
        return 1;
    }
    startFolder = argc > 1 ? argv[1] : nullptr;
    chooseAndPrint();
    return 0;
}
