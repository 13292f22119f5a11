// The deferred load of the panorama from the idle callback.
#include "app/deferred_load.h"

#include <GL/glut.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/commands.h"
#include "diag/message_output.h"
#include "image/read_failure.h"
#include "platform/clock.h"
#include "tiles/tile.h"
#include "viewer/zylinder_panorama.h"

namespace {

// Uploads per idle call: short enough that expose, resize and the keys are
// answered between two calls within a frame's time.
constexpr double kUploadSliceMs = 20.0;
// The progress bar is redrawn this often, comfortably above ten a second.
constexpr uint32_t kProgressRedrawMs = 50;
// Longest wait for the worker in one idle call; the loop must not spin
// while the worker, perhaps on the same core, decodes.
constexpr int kWorkWaitMs = 10;

// When the progress was last asked to be redrawn.
uint32_t lastProgressRedraw = 0;

// Hands a loaded panorama to the viewer, or ends the program as a failed
// load always has.
void endPanoramaLoad() {
    std::unique_ptr<PanoramaLoad> load = std::move(panoramaLoad);
    if (load->state() == PanoramaLoad::State::Loaded) {
        viewer->setPanorama(load->takePanorama());
        glutPostRedisplay();
        return;
    }
    const bool outOfMemory = load->failure() == LoadFailure::OutOfMemory;
    const std::string name = load->name();
    const ReadFailure failure = load->readFailure();
    // The worker has ended; nothing of the load outlives the box.
    load.reset();
    if (outOfMemory) errorOutput("not enough Memory!\n");
    endForUnreadablePanorama(name.c_str(), failure);
}

}  // namespace

void onIdle() {
    switch (loadState) {
        case LoadState::BeforeFirstIdle:
            // One more turn of the event loop, so the loading screen is drawn
            // before the load begins.
            loadState = LoadState::Loading;
            break;
        case LoadState::Loading:
            if (!panoramaLoad) {
                registerInputCallbacks();
                startPanoramaLoad(options.panoramaName);
                break;
            }
            if (advancePanoramaLoad()) loadState = LoadState::Loaded;
            break;
        case LoadState::Loaded:
            // A panorama switched to later loads the same way.
            if (panoramaLoad)
                advancePanoramaLoad();
            else
                glutPostRedisplay();
            break;
    }
}

void registerInputCallbacks() {
    glutKeyboardFunc(onKey);
    glutSpecialFunc(onSpecialKey);
    glutMotionFunc(onMotion);
    glutMouseFunc(onMouse);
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
            if (failure.reason.empty()) errorOutput("Unable to open file %s\n", name);
            errorOutput("Unable to open file %s\n%s\n", name, failure.reason.c_str());
    }
}

void startPanoramaLoad(const char* name) {
    const int tileEdge = textureSizeFor(options.requestedTileSize);
    const int filter = options.textureFilter ? GL_LINEAR : GL_NEAREST;
    // The old load's worker is stopped before the new one starts.
    panoramaLoad.reset();
    panoramaLoad =
        std::make_unique<PanoramaLoad>(name, std::make_unique<ZylinderPanorama>(tileEdge, options.borderType, filter));
    lastProgressRedraw = tickCountMs();
}

bool advancePanoramaLoad() {
    if (!panoramaLoad) return false;
    if (panoramaLoad->advance(kUploadSliceMs) != PanoramaLoad::State::Loading) {
        endPanoramaLoad();
        return true;
    }
    const uint32_t sinceRedraw = tickCountMs() - lastProgressRedraw;
    if (sinceRedraw >= kProgressRedrawMs) {
        lastProgressRedraw += sinceRedraw;
        glutPostRedisplay();
    } else {
        panoramaLoad->waitForWork(std::min(kWorkWaitMs, static_cast<int>(kProgressRedrawMs - sinceRedraw)));
    }
    return false;
}

void loadPanorama(const char* name) {
    startPanoramaLoad(name);
    panoramaLoad->finish();
    endPanoramaLoad();
}
