#pragma once
// Where the program keeps a store file too large for memory: the user's cache
// directory when it can be used, else the system's directory for temporary
// files.
#include <string>
#include <vector>

// A directory a store file may go to.
struct StoreDirectory {
    std::string path;
    bool makeIfMissing = false;  // a cache directory, made when first needed; a temporary one never is
    bool operator==(const StoreDirectory& other) const {
        return path == other.path && makeIfMissing == other.makeIfMissing;
    }
};

// The directories a store file may go to, best first, for the environment's
// values (null when a variable is not set): $XDG_CACHE_HOME/orbisk when that
// is an absolute path, else $HOME/.cache/orbisk when $HOME is one, then
// $TMPDIR when it is an absolute path, then /tmp. Relative or empty values
// are passed over, as the base-directory convention asks. Pure: nothing is
// looked at on disk.
std::vector<StoreDirectory> storeDirectoryCandidates(const char* xdgCacheHome, const char* home, const char* tmpdir);

// The same for this process's environment.
std::vector<StoreDirectory> storeDirectoryCandidates();

// The path of the first of `candidates` that is a directory this process may
// create files in, making a missing cache directory and its parents (mode
// 0700); empty when none is.
std::string firstUsableStoreDirectory(const std::vector<StoreDirectory>& candidates);
