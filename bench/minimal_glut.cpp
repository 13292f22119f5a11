// The yardstick for the viewer's start: the smallest GLUT program that
// presents a frame, with the viewer's window size and display mode. It clears
// to white (the viewer's loading screen is white too) and draws one triangle,
// so the driver's first draw is paid here as well, and then waits for ever.
#include <GL/glut.h>

namespace {

void display() {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glColor3f(0.8f, 0.1f, 0.1f);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.0f, 0.5f);
    glEnd();
    glutSwapBuffers();
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitWindowSize(512, 384);
    glutInitWindowPosition(0, 0);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
    glutCreateWindow("Minimal GLUT");
    glutDisplayFunc(display);
    glutMainLoop();
    return 0;
}
