// The deferred load of the panorama from the idle callback.
#include "app/deferred_load.h"

#include <GL/glut.h>
// After glut.h, which defines what it needs: the wheel callback is freeglut's.
#include <GL/freeglut_ext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "app/commands.h"
#include "app/load_state.h"
#include "app/memory_budgets.h"
#include "app/program_options.h"
#include "app/view_state.h"
#include "diag/message_output.h"
#include "image/read_failure.h"
#include "platform/clock.h"
#include "tiles/tile.h"
#include "viewer/sphere_panorama.h"
#include "viewer/zylinder_panorama.h"

// The idle load machine and the load going on (app/load_state.h).
LoadState loadState = LoadState::BeforeFirstIdle;
std::unique_ptr<PanoramaLoad> panoramaLoad;
uint32_t lastProgressRedraw = 0;

namespace {

const char kUnableToOpen[] = "Unable to open file %s\n";

// Uploads per idle call: short enough that expose, resize and the keys are
// answered between two calls within a frame's time.
constexpr double kUploadSliceMs = 20.0;
// The progress bar is redrawn this often, comfortably above ten a second.
constexpr uint32_t kProgressRedrawMs = 50;
// Longest wait for the worker in one idle call; the loop must not spin
// while the worker, perhaps on the same core, decodes.
constexpr int kWorkWaitMs = 10;


// Takes the ended load out of panoramaLoad: a loaded panorama goes to the
// viewer and true comes back; otherwise false, with the name and the cause.
bool handOverLoadedPanorama(std::string& name, ReadFailure& failure) {
    std::unique_ptr<PanoramaLoad> load = std::move(panoramaLoad);
    if (load->state() == PanoramaLoad::State::Loaded) {
        // A load shown while loading was laid on its surface then.
        if (std::unique_ptr<SpherePanorama> sphere = load->takeSphere()) {
            viewer->adoptLoaded(std::move(sphere));
            traceMemoryFigures();
            glutPostRedisplay();
            return true;
        }
        std::unique_ptr<ZylinderPanorama> grid = load->takePanorama();
        // The grid is cut the same way for both kinds of panorama; which
        // surface it is laid on is known only once the picture (and its
        // metadata, which may follow the pixels) is read.
        if (grid && grid->shape.surface == Surface::Sphere)
            viewer->adoptLoaded(SpherePanorama::fromGrid(*grid));
        else
            viewer->adoptLoaded(std::move(grid));
        // The panorama before is gone, this one's textures are all up.
        traceMemoryFigures();
        glutPostRedisplay();
        return true;
    }
    // What was shown of it goes with it, before the box over the view.
    viewer->stopShowingLoading();
    name = load->name();
    failure = load->readFailure();
    return false;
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
                if (!browsing.hasPending()) browsing.request(options.panoramaName);
                startPanoramaLoad(browsing.position().c_str());
                break;
            }
            if (advancePanoramaLoad()) {
                loadState = LoadState::Loaded;
                // Nothing is left for the idle calls: without them the event
                // loop sleeps until something happens. The frame after the
                // load (or after a failed one's box) is asked for here; the
                // fade-in asks for its own next frames.
                glutIdleFunc(nullptr);
                glutPostRedisplay();
            }
            break;
        case LoadState::Loaded: glutIdleFunc(nullptr); break;
    }
}

void registerInputCallbacks() {
    glutKeyboardFunc(onKey);
    glutSpecialFunc(onSpecialKey);
    glutMotionFunc(onMotion);
    glutMouseFunc(onMouse);
    glutMouseWheelFunc(onMouseWheel);
}

void finishLoadedPanorama() {
    std::string name;
    ReadFailure failure;
    if (handOverLoadedPanorama(name, failure)) {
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
    // A box in every case: started from a file manager, the error stream
    // is read by no one. libjpeg's fatal errors give its own text as the reason.
    if (failure.kind == ReadFailureKind::OutOfMemory) {
        if (failure.width > 0 && failure.height > 0)
            infoOutput("not enough Memory!\n%s: %llu x %llu pixels\n", name, failure.width, failure.height);
        else
            infoOutput("not enough Memory!\n%s\n", name);
        std::exit(1);
    }
    if (failure.reason.empty()) errorOutput(kUnableToOpen, name);
    errorOutput("Unable to open file %s\n%s\n", name, failure.reason.c_str());
}

void startPanoramaLoad(const char* name) {
    const int tileEdge = textureSizeFor(options.requestedTileSize);
    const int filter = options.textureFilter ? GL_LINEAR : GL_NEAREST;
    auto panorama = std::make_unique<ZylinderPanorama>(tileEdge, options.borderType, filter);
    panorama->requestedCoverage = static_cast<float>(options.horizontalCoverage);
    panorama->requestedProjection = static_cast<ProjectionChoice>(options.projection);
    panorama->textureBudget = memoryBudgets.texture.bytes;
    panorama->storeBudget = memoryBudgets.store.bytes;
    // The old load's worker is stopped before the new one starts.
    dropPanoramaLoad();
    panoramaLoad = std::make_unique<PanoramaLoad>(name, std::move(panorama));
    panoramaLoad->showWhileLoading();
    lastProgressRedraw = tickCountMs();
}

bool advancePanoramaLoad() {
    if (!panoramaLoad) return false;
    if (panoramaLoad->advance(kUploadSliceMs) != PanoramaLoad::State::Loading) {
        finishLoadedPanorama();
        return true;
    }
    // A picture large enough to be shown while it loads is, from the first
    // slice on that has its grid open.
    if (Panorama* loading = panoramaLoad->shownWhileLoading()) {
        if (!viewer->showsLoading()) {
            viewer->showWhileLoading(*loading);
            glutPostRedisplay();
        }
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
    std::string failedName;
    ReadFailure failure;
    if (!handOverLoadedPanorama(failedName, failure)) endForUnreadablePanorama(failedName.c_str(), failure);
}

void dropPanoramaLoad() {
    // The viewer may draw the load's panorama: it stops before that goes.
    if (viewer) viewer->stopShowingLoading();
    panoramaLoad.reset();
}
