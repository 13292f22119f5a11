// The store directory from the XDG cache convention and $TMPDIR.
#include "platform/store_directory.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool isAbsolute(const char* path) { return path && path[0] == '/'; }

bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p for the parts of `path` below the root, each made with mode 0700
// (only the user reads a cache); true when the whole path is a directory.
bool makeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    return isDirectory(path);
}

}  // namespace

std::vector<StoreDirectory> storeDirectoryCandidates(const char* xdgCacheHome, const char* home, const char* tmpdir) {
    std::vector<StoreDirectory> candidates;
    if (isAbsolute(xdgCacheHome))
        candidates.push_back({std::string(xdgCacheHome) + "/orbisk", true});
    else if (isAbsolute(home))
        candidates.push_back({std::string(home) + "/.cache/orbisk", true});
    if (isAbsolute(tmpdir)) candidates.push_back({tmpdir, false});
    candidates.push_back({"/tmp", false});
    return candidates;
}

std::vector<StoreDirectory> storeDirectoryCandidates() {
    return storeDirectoryCandidates(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"), std::getenv("TMPDIR"));
}

std::string firstUsableStoreDirectory(const std::vector<StoreDirectory>& candidates) {
    for (const StoreDirectory& directory : candidates) {
        const bool present = directory.makeIfMissing ? makeDirectories(directory.path) : isDirectory(directory.path);
        if (present && access(directory.path.c_str(), W_OK | X_OK) == 0) return directory.path;
    }
    return {};
}
