// Shows the file chooser once, as the viewer's "Open..." does, and prints
// what it returned: "chosen:<path>" on standard output, then exits 0.
//   file_chooser_probe START_FOLDER
#include <cstdio>

#include "platform/file_chooser.h"

int main(int argc, char** argv) {
    const FileKinds panoramas{"Panoramas", {"jpg", "jpeg", "tga"}, {"image/jpeg", "image/x-tga"}};
    const std::string chosen = chooseFileToOpen("Open Panorama", argc > 1 ? argv[1] : nullptr, panoramas);
    std::printf("chosen:%s\n", chosen.c_str());
    return 0;
}
