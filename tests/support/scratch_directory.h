#pragma once
// Directories for tests that make files of their own choosing: removed with
// everything in them, and, where the machine lets a test mount one, a file
// system of a given small size for what happens when a disk is full.
#include <string>

class ScratchDirectory {
public:
    // Made as /tmp/PREFIX-XXXXXX; path() is empty when it could not be.
    explicit ScratchDirectory(const std::string& prefix = "orbisk-scratch");
    // Removes the directory and everything below it.
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A tmpfs of `bytes` mounted on a scratch directory for the object's life.
// Mounting needs root: mounted() says whether it worked.
class SmallFileSystem {
public:
    explicit SmallFileSystem(unsigned long long bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& path() const { return directory_.path(); }

private:
    ScratchDirectory directory_;
    bool mounted_ = false;
};
