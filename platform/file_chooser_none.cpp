// The file chooser in a build without GTK (ORBISK_GTK=OFF): there is none,
// and every request is answered as a cancelled one.
#include "platform/file_chooser.h"

std::string chooseFileToOpen(const char*, const char*, const FileKinds&) { return {}; }
