// The deferred load of the panorama from the idle callback.
#include "app/deferred_load.h"

#include <GL/glut.h>
// After glut.h, which defines what it needs: the wheel callback is freeglut's.
#include <GL/freeglut_ext.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/commands.h"
#include "diag/message_output.h"
#include "image/read_failure.h"
#include "tiles/tile.h"
#include "viewer/zylinder_panorama.h"

namespace {

const char kUnableToOpen[] = "Unable to open file %s\n";

}  // namespace

void onIdle() {
    switch (loadState) {
        case LoadState::BeforeFirstIdle:
            // One more turn of the event loop, so the loading screen is drawn
            // before the load holds the loop.
            loadState = LoadState::Loading;
            break;
        case LoadState::Loading:
            registerInputCallbacks();
            if (!browsing.hasPending()) browsing.request(options.panoramaName);
            loadRequestedPanorama();
            loadState = LoadState::Loaded;
            break;
        case LoadState::Loaded: glutPostRedisplay(); break;
    }
}

void registerInputCallbacks() {
    glutKeyboardFunc(onKey);
    glutSpecialFunc(onSpecialKey);
    glutMotionFunc(onMotion);
    glutMouseFunc(onMouse);
    glutMouseWheelFunc(onMouseWheel);
}

void loadRequestedPanorama() {
    const std::string& name = browsing.position();
    ReadFailure failure;
    if (tryLoadPanorama(name.c_str(), &failure)) {
        browsing.loaded();
        return;
    }
    if (browsing.failed() == FailedLoadAction::EndProgram) endForUnreadablePanorama(name.c_str(), failure);
    if (failure.reason.empty())
        recoverableErrorOutput(kUnableToOpen, name.c_str());
    else
        recoverableErrorOutput("Unable to open file %s\n%s\n", name.c_str(), failure.reason.c_str());
    // The loading screen drew in a coordinate system of its own; the camera
    // that stays puts its matrices back, as a new panorama's reset would.
    viewer->setProjection();
}

void endForUnreadablePanorama(const char* name, const ReadFailure& failure) {
    switch (failure.kind) {
        case ReadFailureKind::DecoderFatal:
            // libjpeg's own words on the error stream, as its standard error
            // manager writes them before it ends the program.
            std::fprintf(stderr, "%s\n", failure.reason.c_str());
            std::exit(1);
        case ReadFailureKind::OutOfMemory:
            infoOutput("not enough Memory!\n");
            std::exit(1);
        default:
            if (failure.reason.empty()) errorOutput(kUnableToOpen, name);
            errorOutput("Unable to open file %s\n%s\n", name, failure.reason.c_str());
    }
}

bool tryLoadPanorama(const char* name, ReadFailure* failure) {
    const int tileEdge = textureSizeFor(options.requestedTileSize);
    const int filter = options.textureFilter ? GL_LINEAR : GL_NEAREST;
    auto panorama = std::make_unique<ZylinderPanorama>(tileEdge, options.borderType, filter);
    panorama->requestedCoverage = static_cast<float>(options.horizontalCoverage);
    if (!panorama->load(name, failure)) return false;
    viewer->setPanorama(std::move(panorama));
    return true;
}

void loadPanorama(const char* name) {
    ReadFailure failure;
    if (!tryLoadPanorama(name, &failure)) endForUnreadablePanorama(name, failure);
}
