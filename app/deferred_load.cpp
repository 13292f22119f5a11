// The deferred load of the panorama from the idle callback.
#include "app/deferred_load.h"

#include <GL/glut.h>
// After glut.h, which defines what it needs: the wheel callback is freeglut's.
#include <GL/freeglut_ext.h>

#include <memory>
#include <utility>

#include "app/app_state.h"
#include "app/commands.h"
#include "diag/message_output.h"
#include "tiles/tile.h"
#include "viewer/zylinder_panorama.h"

void onIdle() {
    switch (loadState) {
        case 0:
            // One more turn of the event loop, so the loading screen is drawn
            // before the load holds the loop.
            loadState = 1;
            break;
        case 1:
            registerInputCallbacks();
            loadPanorama(panoramaName);
            loadState = 2;
            break;
        default: glutPostRedisplay(); break;
    }
}

void registerInputCallbacks() {
    glutKeyboardFunc(onKey);
    glutSpecialFunc(onSpecialKey);
    glutMotionFunc(onMotion);
    glutMouseFunc(onMouse);
    glutMouseWheelFunc(onMouseWheel);
}

void loadPanorama(const char* name) {
    const int tileEdge = textureSizeFor(requestedTileSize);
    const int filter = textureFilter ? GL_LINEAR : GL_NEAREST;
    auto panorama = std::make_unique<ZylinderPanorama>(tileEdge, borderType, filter);
    panorama->requestedCoverage = static_cast<float>(requestedCoverage);
    if (!panorama->load(name)) {
        panorama.reset();
        errorOutput("Unable to open file %s\n", name);
    }
    viewer->setPanorama(std::move(panorama));
}
