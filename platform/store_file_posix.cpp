// The store file with open(2), flock(2), pread(2) and pwrite(2).
#include "platform/store_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

const char kStoreFilePrefix[] = "orbisk-store-";

namespace {

// Names already taken in this process; another process's names differ by the pid.
std::atomic<unsigned> nextNumber{0};

// Tries this many names before giving up, when earlier runs left files
// under a reused pid.
constexpr int kNameAttempts = 64;

constexpr uint64_t kLargestOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

// True when [offset, offset + count) lies within what off_t can address.
bool rangeFits(uint64_t offset, uint64_t count) { return offset <= kLargestOffset && count <= kLargestOffset - offset; }

void setFailure(std::string* failure, std::string text) {
    if (failure) *failure = std::move(text);
}

// The store files open in this process, for the removal at exit.
struct OpenFile {
    const StoreFile* file;
    std::string path;
    dev_t device;
    ino_t inode;
    pid_t owner;  // a child made by fork() that calls exit() leaves its parent's files alone
};

struct OpenFiles {
    std::mutex mutex;
    std::vector<OpenFile> files;
};

// Never destroyed, so that the removal at exit finds it whatever the order
// of the static objects' ends.
OpenFiles& openFiles() {
    static OpenFiles* const files = new OpenFiles;
    return *files;
}

// Removes `path` when it still names the file `device`/`inode`.
void unlinkIfSame(const std::string& path, dev_t device, ino_t inode) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode) unlink(path.c_str());
}

// exit() ends the process from wherever it is called (a quit key, an error
// box) and a store's owner may not get to destroy it first; the names go
// here. A thread still writing keeps its descriptor: the unnamed file lives
// on until the process is gone.
void removeOpenFilesAtExit() {
    OpenFiles& open = openFiles();
    std::lock_guard<std::mutex> lock(open.mutex);
    for (const OpenFile& file : open.files)
        if (file.owner == getpid()) unlinkIfSame(file.path, file.device, file.inode);
    open.files.clear();
}

void remember(const StoreFile* file, const std::string& path, dev_t device, ino_t inode) {
    static const bool registered = std::atexit(removeOpenFilesAtExit) == 0;
    (void)registered;
    OpenFiles& open = openFiles();
    std::lock_guard<std::mutex> lock(open.mutex);
    open.files.push_back({file, path, device, inode, getpid()});
}

void forget(const StoreFile* file) {
    OpenFiles& open = openFiles();
    std::lock_guard<std::mutex> lock(open.mutex);
    for (size_t i = 0; i < open.files.size(); ++i)
        if (open.files[i].file == file) {
            open.files.erase(open.files.begin() + static_cast<long>(i));
            return;
        }
}

}  // namespace

StoreFile::StoreFile(int fd, std::string path, dev_t device, ino_t inode)
    : fd_(fd), path_(std::move(path)), device_(device), inode_(inode) {}

std::unique_ptr<StoreFile> StoreFile::create(const std::string& directory, std::string* failure) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string path = directory + "/" + kStoreFilePrefix + std::to_string(getpid()) + "-" +
                                 std::to_string(nextNumber.fetch_add(1));
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            setFailure(failure, "cannot create a file in " + directory + ": " + std::strerror(errno));
            return nullptr;
        }
        // A run starting now may lock and remove the new name before this
        // lock is taken; the file then lives on unnamed until it is closed,
        // which is as good, and the destructor leaves the name alone.
        struct stat info {};
        if (flock(fd, LOCK_EX) != 0 || fstat(fd, &info) != 0) {
            const int error = errno;
            unlink(path.c_str());
            close(fd);
            setFailure(failure, "cannot lock " + path + ": " + std::strerror(error));
            return nullptr;
        }
        // Reads come in no order the system could guess: no read-ahead.
        posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
        std::unique_ptr<StoreFile> file(new StoreFile(fd, path, info.st_dev, info.st_ino));
        remember(file.get(), path, info.st_dev, info.st_ino);
        return file;
    }
    setFailure(failure, "cannot create a file in " + directory + ": every name is taken");
    return nullptr;
}

StoreFile::~StoreFile() {
    forget(this);
    unlinkIfSame(path_, device_, inode_);
    close(fd_);
}

StoreFile::Reservation StoreFile::reserve(uint64_t bytes, std::string* failure) {
    if (bytes == 0) return Reservation::Reserved;
    if (!rangeFits(0, bytes)) {
        setFailure(failure, "cannot reserve " + std::to_string(bytes) + " bytes in " + path_ + ": too large");
        return Reservation::Failed;
    }
    const int error = posix_fallocate(fd_, 0, static_cast<off_t>(bytes));
    if (error == 0) return Reservation::Reserved;
    if (error == ENOSPC) return Reservation::NoSpace;
    if (error == EOPNOTSUPP || error == EINVAL) return Reservation::Unsupported;
    setFailure(failure, "cannot reserve space in " + path_ + ": " + std::strerror(error));
    return Reservation::Failed;
}

bool StoreFile::writeAt(uint64_t offset, const unsigned char* bytes, size_t count, std::string* failure) {
    if (!rangeFits(offset, count)) {
        setFailure(failure, "cannot write to " + path_ + ": the file would be too large");
        return false;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // pwrite returns 0 only where nothing more fits.
            const int error = n < 0 ? errno : ENOSPC;
            setFailure(failure, "cannot write to " + path_ + ": " + std::strerror(error));
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool StoreFile::readAt(uint64_t offset, unsigned char* bytes, size_t count, std::string* failure) const {
    if (!rangeFits(offset, count)) {
        setFailure(failure, "cannot read " + path_ + ": the offset is beyond any file");
        return false;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            setFailure(failure, "cannot read " + path_ + ": " + std::strerror(errno));
            return false;
        }
        if (n == 0) {
            setFailure(failure, "cannot read " + path_ + ": the file ends early: " + std::to_string(count) +
                                    " bytes at offset " + std::to_string(offset) + " wanted, " + std::to_string(done) +
                                    " there");
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void StoreFile::dropFromCache(uint64_t offset, uint64_t count) const {
    if (rangeFits(offset, count))
        posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(count), POSIX_FADV_DONTNEED);
}

int removeStaleStores(const std::string& directory) {
    DIR* listing = opendir(directory.c_str());
    if (!listing) return 0;
    const size_t prefixLength = std::strlen(kStoreFilePrefix);
    int removed = 0;
    while (const dirent* entry = readdir(listing)) {
        if (std::strncmp(entry->d_name, kStoreFilePrefix, prefixLength) != 0) continue;
        // No symbolic links followed, no waiting on a FIFO that has the name.
        const int fd = openat(dirfd(listing), entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat info {};
        struct stat named {};
        // The lock is held while the name goes, and the name must still lead
        // to the locked file: a store that holds its lock is never touched.
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirfd(listing), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == info.st_dev && named.st_ino == info.st_ino &&
            unlinkat(dirfd(listing), entry->d_name, 0) == 0)
            ++removed;
        close(fd);
    }
    closedir(listing);
    return removed;
}
