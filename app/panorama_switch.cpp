// Switching panoramas: the requests that send the idle machine round again.
#include "app/panorama_switch.h"

#include <GL/glut.h>

#include <string>

#include "app/deferred_load.h"
#include "app/display.h"
#include "app/load_state.h"
#include "app/view_state.h"
#include "browse/folder_pictures.h"
#include "image/file_kinds.h"
#include "platform/file_chooser.h"

// What browsing asked for (app/load_state.h).
BrowseState browsing;

namespace {

const char kChooserTitle[] = "Open Panorama";

// Every kind of file the viewer reads, as the chooser's one filter.
FileKinds readableKinds() {
    FileKinds kinds;
    kinds.label = "Panoramas";
    for (int i = 0; i < kFileKindCount; ++i) {
        kinds.mimeTypes.emplace_back(kFileKinds[i].mimeType);
        for (const char* const* extension = kFileKinds[i].extensions; *extension; ++extension)
            kinds.extensions.emplace_back(*extension);
    }
    return kinds;
}

}  // namespace

void requestPanorama(const char* name) {
    // A load still going on is for a panorama no longer wanted.
    dropPanoramaLoad();
    browsing.request(name);
    glutDisplayFunc(displayLoading);
    loadState = LoadState::BeforeFirstIdle;
    glutIdleFunc(onIdle);
    glutPostRedisplay();
}

void requestSteppedPanorama(int step) {
    const std::string& from = browsing.position();
    const std::string folder = folderOf(from);
    if (folder.empty()) return;
    if (const auto picture = steppedPicture(listFolderPictures(folder), from, step)) requestPanorama(picture->c_str());
}

void requestChosenPanorama() {
    const std::string folder = absoluteFolderOf(browsing.position());
    const std::string chosen = chooseFileToOpen(kChooserTitle, folder.c_str(), readableKinds());
    if (!chosen.empty()) requestPanorama(chosen.c_str());
}
