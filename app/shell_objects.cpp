// The ordered ending of the shell's objects.
#include "app/shell_objects.h"

#include <cstdlib>

#include "app/deferred_load.h"
#include "app/load_state.h"
#include "app/overlay_state.h"
#include "app/view_state.h"
#include "viewer/zylinder_viewer.h"

// The camera of the view (app/view_state.h).
ZylinderViewer* viewer = nullptr;

namespace {

// The objects alive now, for the ending at exit.
ShellObjects* current = nullptr;

void endAtExit() {
    if (current) current->end();
}

}  // namespace

ShellObjects::ShellObjects() : camera_(std::make_unique<ZylinderViewer>()) {
    viewer = camera_.get();
    static const bool registered = std::atexit(endAtExit) == 0;
    (void)registered;
    current = this;
}

ShellObjects::~ShellObjects() {
    end();
    if (current == this) current = nullptr;
}

void ShellObjects::end() {
    // The worker decodes into the load's picture and traces: it is stopped
    // and joined before anything it could reach goes.
    dropPanoramaLoad();
    aboutTile.reset();
    loadingTile.reset();
    viewer = nullptr;
    camera_.reset();
}
