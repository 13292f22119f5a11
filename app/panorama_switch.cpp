// Switching panoramas: the requests that send the idle machine round again.
#include "app/panorama_switch.h"

#include <GL/glut.h>

#include <string>

#include "app/app_state.h"
#include "app/display.h"
#include "browse/folder_pictures.h"

void requestPanorama(const char* name) {
    browsing.request(name);
    glutDisplayFunc(displayLoading);
    loadState = LoadState::BeforeFirstIdle;
    glutPostRedisplay();
}

void requestSteppedPanorama(int step) {
    const std::string& from = browsing.position();
    const std::string folder = folderOf(from);
    if (folder.empty()) return;
    if (const auto picture = steppedPicture(listFolderPictures(folder), from, step)) requestPanorama(picture->c_str());
}
