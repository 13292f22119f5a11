#pragma once
// A directory of a test's own under /tmp, removed with the files it named.
#include <string>
#include <vector>

class TemporaryDirectory {
public:
    // Made as /tmp/PREFIX-XXXXXX; path() is empty when it could not be.
    explicit TemporaryDirectory(const std::string& prefix = "orbisk-test");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    // The path of `name` in the directory, removed with it.
    std::string file(const std::string& name);
    // The directory's own path; empty when it could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// `bytes` as the whole content of `path`; false when it cannot be written.
bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
