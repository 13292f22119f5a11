// The table of readable picture files.
#include "image/file_kinds.h"

#include <strings.h>

#include <cstring>

// Each extensions list must end in nullptr, which stops the lookup loop; kinds are searched in
// this order, so an extension listed twice would give the earlier kind.
const FileKind kFileKinds[] = {
    {"JPEG", "image/jpeg", {"jpg", "jpeg", "jpe", "jfif", nullptr}, PictureFormat::Jpeg},
    {"PNG", "image/png", {"png", nullptr}, PictureFormat::Png},
    {"TIFF", "image/tiff", {"tif", "tiff", nullptr}, PictureFormat::Tiff},
    {"TGA", "image/x-tga", {"tga", "targa", nullptr}, PictureFormat::Tga},
};
const int kFileKindCount = static_cast<int>(sizeof kFileKinds / sizeof kFileKinds[0]);

const FileKind* fileKindForName(const char* name) {
    if (!name) return nullptr;
    const char* slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    // Only the last dot of the base name counts: "a.tar.JPG" gives "JPG", which matches JPEG in
    // any case, and "dir.d/photo" has no extension.
    const char* dot = std::strrchr(base, '.');
    // A leading dot names a hidden file, not an extension (".jpg" alone).
    if (!dot || dot == base) return nullptr;
    const char* extension = dot + 1;
    for (const FileKind& kind : kFileKinds)
        for (const char* const* e = kind.extensions; *e; ++e)
            if (strcasecmp(extension, *e) == 0) return &kind;
    return nullptr;
}
