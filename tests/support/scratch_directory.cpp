/*
 * Makes a uniquely named directory under /tmp that is removed recursively on destruction, and can
 * mount a size-limited tmpfs on such a directory. The member directory is built before the mount
 * and destroyed after the unmount.
 */
#include "tests/support/scratch_directory.h"

#include <stdlib.h>
#include <sys/mount.h>

#include <filesystem>
#include <system_error>

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(&pattern[0])) path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // The error_code overload swallows failures, so the destructor never throws.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

SmallFileSystem::SmallFileSystem(unsigned long long bytes) : directory_("orbisk-small-disk") {
    if (directory_.path().empty()) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = mount("tmpfs", directory_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    // Detached, so that a file a test left open cannot keep the directory's
    // removal from working.
    if (mounted_) umount2(directory_.path().c_str(), MNT_DETACH);
}
