// The ordered ending of the shell's objects.
#include "app/shell_objects.h"

#include <cstdlib>

#include "app/app_state.h"
#include "viewer/zylinder_viewer.h"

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
    panoramaLoad.reset();
    aboutTile.reset();
    viewer = nullptr;
    camera_.reset();
}
