/*
 * On first call, creates one GLUT window for the process and remembers it in a static, so later
 * calls return at once. readBackPixel reads single pixels back from that window's back buffer.
 */
#include "tests/support/gl_test_context.h"

#include <GL/glut.h>

#include <cstdlib>

bool ensureGlTestContext() {
    static int window = 0;
    if (window) return true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    static char arg0[] = "orbisk-tests";
    static char* argv[] = {arg0, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    glutInitWindowSize(512, 384);
    glutInitWindowPosition(0, 0);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    window = glutCreateWindow("orbisk-tests");
    if (window <= 0) return false;
    glutSetWindow(window);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glViewport(0, 0, 512, 384);
    return true;
}

Rgba readBackPixel(int x, int y) {
    unsigned char px[4] = {0, 0, 0, 0};
    // Alignment 1 packs a lone 4-byte pixel as it is; the alignment is restored to GL's default of
    // 4 afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return Rgba{px[0], px[1], px[2], px[3]};
}
