/*
 * Makes a unique directory under /tmp. On destruction it deletes only the files handed out through
 * file(), then the directory itself, which rmdir removes only if it is empty by then.
 */
#include "tests/support/temporary_directory.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

TemporaryDirectory::TemporaryDirectory(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(&pattern[0])) path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    for (const std::string& file : files_) unlink(file.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
}

std::string TemporaryDirectory::file(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // False when opening or writing failed.
    return static_cast<bool>(out);
}
