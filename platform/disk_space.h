#pragma once
// Free space on the file system that holds a path.
#include <cstdint>
#include <optional>
#include <string>

// The bytes a process without special rights may still write on the file
// system that holds `path` (statvfs's f_bavail blocks of f_frsize bytes, the
// product capped at UINT64_MAX); nothing when the system cannot say.
std::optional<uint64_t> freeDiskBytes(const std::string& path);
