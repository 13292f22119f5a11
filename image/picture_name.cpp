#include "image/picture_name.h"

#include <sys/stat.h>

#include "platform/resources.h"

bool namesBuiltInPicture(const char* name) {
    if (!name || name[0] != '#') return false;
    if (findEmbeddedResource(name + 1)) return true;
    // Anything of that name on disk, a folder too: opening it then says
    // what is wrong with it, which is nearer the truth than "not built in".
    struct stat status {};
    return stat(name, &status) != 0;
}
