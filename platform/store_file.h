#pragma once
// A temporary file for data that does not fit in memory: named
// orbisk-store-<pid>-<n> in a directory of the caller's choice, readable by
// the user alone, not inherited by programs the process starts, and locked
// (flock, exclusive) for as long as it is open, so that a later run can tell
// a file left by a killed process from one in use. Its name goes when it is
// destroyed, and at the latest when the process ends through exit().
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The start of every store file's name.
extern const char kStoreFilePrefix[];

class StoreFile {
public:
    // Creates and locks a new store file in `directory`. Null, with the cause
    // in *failure (when not null) as one plain line, when it cannot be made.
    static std::unique_ptr<StoreFile> create(const std::string& directory, std::string* failure);
    // Removes the file (when its name still leads to it) and closes it, which
    // releases the lock.
    ~StoreFile();
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    // The file's path.
    const std::string& path() const { return path_; }

    // How reserve ended.
    enum class Reservation {
        Reserved,     // the blocks are allocated: writes below `bytes` cannot run out of space
        Unsupported,  // the file system cannot reserve; writes may still run out of space
        NoSpace,      // the file system has not that much space
        Failed,       // another error, in *failure
    };
    // Allocates the file's first `bytes` bytes on disk (posix_fallocate), so
    // that a full disk shows now rather than halfway through the writes.
    Reservation reserve(uint64_t bytes, std::string* failure);

    // Writes `count` bytes at `offset`, all of them or none that count: false,
    // with the cause in *failure (when not null), on any error, a full disk
    // included. Safe to call from several threads for separate ranges.
    bool writeAt(uint64_t offset, const unsigned char* bytes, size_t count, std::string* failure);
    // Reads exactly `count` bytes at `offset` into `bytes`: false, with the
    // cause in *failure (when not null), on an error or when the file ends
    // before them. Safe to call from several threads.
    bool readAt(uint64_t offset, unsigned char* bytes, size_t count, std::string* failure) const;
    // Tells the system that the range will not be read soon, so that its
    // pages leave the cache once written (posix_fadvise DONTNEED); a hint.
    void dropFromCache(uint64_t offset, uint64_t count) const;

private:
    StoreFile(int fd, std::string path, dev_t device, ino_t inode);
    int fd_;
    std::string path_;
    // The file's identity, so that a name taken over by another file is left alone.
    dev_t device_;
    ino_t inode_;
};

// Removes every store file in `directory` that no process holds locked (left
// by a run that was killed) and returns how many it removed; files of other
// users, files that are not regular and files in use are left. 0 when the
// directory cannot be read.
int removeStaleStores(const std::string& directory);
