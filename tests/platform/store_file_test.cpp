// The store file and its directory: where it goes for each environment, how
// it is made and locked, 64-bit offsets, reads that come up short, a full
// disk, and the removal of files left by killed runs while files in use stay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk_space.h"
#include "platform/store_directory.h"
#include "platform/store_file.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes an empty file at `path`.
bool touch(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0 && close(fd) == 0;
}

bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// True when another open file description can take the file's lock now.
bool lockIsFree(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// ---------------------------------------------------------------------------
// The directory

TEST(StoreDirectory, CandidatesFollowTheCacheConventionThenTheTemporaryDirectory) {
    const struct {
        const char* xdg;
        const char* home;
        const char* tmpdir;
        std::vector<StoreDirectory> expected;
    } cases[] = {
        {"/c", "/h", "/t", {{"/c/orbisk", true}, {"/t", false}, {"/tmp", false}}},
        {nullptr, "/h", "/t", {{"/h/.cache/orbisk", true}, {"/t", false}, {"/tmp", false}}},
        {"", "/h", nullptr, {{"/h/.cache/orbisk", true}, {"/tmp", false}}},
        {"relative/cache", "/h", nullptr, {{"/h/.cache/orbisk", true}, {"/tmp", false}}},
        {nullptr, nullptr, "/t", {{"/t", false}, {"/tmp", false}}},
        {nullptr, "home", "tmp", {{"/tmp", false}}},
        {"/c", nullptr, "", {{"/c/orbisk", true}, {"/tmp", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("XDG_CACHE_HOME=") + (c.xdg ? c.xdg : "(unset)") + " HOME=" +
                     (c.home ? c.home : "(unset)") + " TMPDIR=" + (c.tmpdir ? c.tmpdir : "(unset)"));
        const std::vector<StoreDirectory> got = storeDirectoryCandidates(c.xdg, c.home, c.tmpdir);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].path, c.expected[i].path) << i;
            EXPECT_EQ(got[i].makeIfMissing, c.expected[i].makeIfMissing) << i;
        }
    }
}

TEST(StoreDirectory, FirstUsableMakesTheCacheDirectoryAndPassesOverWhatCannotBeUsed) {
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string base = scratch.path();
    ASSERT_EQ(mkdir((base + "/tmp").c_str(), 0700), 0);
    // A cache "directory" below a plain file can never be made.
    ASSERT_TRUE(touch(base + "/file"));
    const struct {
        const char* label;
        std::vector<StoreDirectory> candidates;
        std::string expected;
        bool madeWithMode0700;
    } cases[] = {
        {"fresh cache", {{base + "/xdg/orbisk", true}, {base + "/tmp", false}}, base + "/xdg/orbisk", true},
        {"home without .cache", {{base + "/home/.cache/orbisk", true}, {"/tmp", false}},
         base + "/home/.cache/orbisk", true},
        {"cache below a file", {{base + "/file/cache/orbisk", true}, {base + "/tmp", false}}, base + "/tmp", false},
        {"temporary directory missing", {{base + "/gone", false}, {base + "/tmp", false}}, base + "/tmp", false},
        {"nothing usable", {{base + "/file/x", true}, {base + "/gone", false}}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(firstUsableStoreDirectory(c.candidates), c.expected);
        if (c.madeWithMode0700) {
            struct stat info {};
            ASSERT_EQ(stat(c.expected.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
    // A temporary directory that is missing is not made.
    EXPECT_FALSE(exists(base + "/gone"));
}

// ---------------------------------------------------------------------------
// The file

TEST(StoreFile, IsNamedForTheProcessReadableByTheUserLockedAndNotInherited) {
    ScratchDirectory scratch;
    std::string failure;
    std::unique_ptr<StoreFile> file = StoreFile::create(scratch.path(), &failure);
    ASSERT_TRUE(file) << failure;
    EXPECT_THAT(file->path(), MatchesRegex(scratch.path() + "/orbisk-store-" + std::to_string(getpid()) + "-[0-9]+"));
    struct stat info {};
    ASSERT_EQ(stat(file->path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(lockIsFree(file->path()));

    // The descriptor that leads to the file closes on exec.
    int flags = -1;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) != file->path()) continue;
        flags = fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
    }
    ASSERT_NE(flags, -1) << "no descriptor of this process leads to " << file->path();
    EXPECT_TRUE(flags & FD_CLOEXEC);

    std::unique_ptr<StoreFile> second = StoreFile::create(scratch.path(), &failure);
    ASSERT_TRUE(second) << failure;
    EXPECT_NE(second->path(), file->path());
}

TEST(StoreFile, IsRemovedWhenDestroyed) {
    ScratchDirectory scratch;
    std::string failure;
    std::unique_ptr<StoreFile> file = StoreFile::create(scratch.path(), &failure);
    ASSERT_TRUE(file) << failure;
    const std::string path = file->path();
    ASSERT_TRUE(exists(path));
    file.reset();
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(namesIn(scratch.path()).empty());
}

// What a child made by fork() does before it ends: make a store file, tell
// its path through the pipe, and end as `end` says, the file never destroyed.
enum class ChildEnd { Exit, QuickExit };

std::string storePathOfChild(const std::string& directory, ChildEnd end) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    ForkedChild child;
    child.pid = fork();
    if (child.pid == 0) {
        close(pipeEnds[0]);
        const StoreFile* file = StoreFile::create(directory, nullptr).release();
        const std::string path = file ? file->path() : std::string();
        const bool told = write(pipeEnds[1], path.c_str(), path.size()) == static_cast<ssize_t>(path.size());
        close(pipeEnds[1]);
        if (end == ChildEnd::Exit) std::exit(told ? 0 : 1);
        _exit(told ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string path;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        path.append(buffer, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    if (child.pid < 0 || child.waitForExit(5000) != std::optional<int>(0)) return {};
    return path;
}

// exit() ends the program from a quit key or an error box, past any owner
// of a store: the file's name goes then too. Only a process that ends
// without exit() (a kill; _exit here) leaves it for the next start. A child
// that calls exit() leaves its parent's files alone.
TEST(StoreFile, NameGoesWhenTheProcessEndsThroughExit) {
    ScratchDirectory scratch;
    std::string failure;
    std::unique_ptr<StoreFile> own = StoreFile::create(scratch.path(), &failure);
    ASSERT_TRUE(own) << failure;

    const std::string exited = storePathOfChild(scratch.path(), ChildEnd::Exit);
    ASSERT_FALSE(exited.empty());
    EXPECT_FALSE(exists(exited));
    EXPECT_TRUE(exists(own->path()));

    const std::string ended = storePathOfChild(scratch.path(), ChildEnd::QuickExit);
    ASSERT_FALSE(ended.empty());
    EXPECT_TRUE(exists(ended));
    EXPECT_EQ(removeStaleStores(scratch.path()), 1);
    EXPECT_FALSE(exists(ended));
    EXPECT_TRUE(exists(own->path()));
}

TEST(StoreFile, CannotBeMadeWhereNoFileCanBeCreated) {
    std::string failure;
    EXPECT_FALSE(StoreFile::create("/proc/no-such-directory", &failure));
    EXPECT_THAT(failure, HasSubstr("cannot create a file in /proc/no-such-directory: "));
}

// Offsets beyond 4 GiB reach the file as they are (the file is sparse: the
// disk holds only what is written).
TEST(StoreFile, WritesAndReadsAtOffsetsBeyondThirtyTwoBits) {
    ScratchDirectory scratch;
    std::string failure;
    std::unique_ptr<StoreFile> file = StoreFile::create(scratch.path(), &failure);
    ASSERT_TRUE(file) << failure;
    const uint64_t offsets[] = {0, 4095, (uint64_t{1} << 32) - 3, (uint64_t{5} << 30) + 17};
    for (uint64_t offset : offsets) {
        std::vector<unsigned char> bytes(10000);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>((offset >> 8) + i * 7);
        ASSERT_TRUE(file->writeAt(offset, bytes.data(), bytes.size(), &failure)) << failure;
        std::vector<unsigned char> back(bytes.size(), 0);
        ASSERT_TRUE(file->readAt(offset, back.data(), back.size(), &failure)) << failure;
        EXPECT_EQ(back, bytes) << offset;
    }
    struct stat info {};
    ASSERT_EQ(stat(file->path().c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), (uint64_t{5} << 30) + 17 + 10000);
}

TEST(StoreFile, ReadsThatTheFileCannotFillFailWithTheirCause) {
    ScratchDirectory scratch;
    std::string failure;
    std::unique_ptr<StoreFile> file = StoreFile::create(scratch.path(), &failure);
    ASSERT_TRUE(file) << failure;
    std::vector<unsigned char> bytes(1000, 0x5a);
    ASSERT_TRUE(file->writeAt(0, bytes.data(), bytes.size(), &failure)) << failure;
    const struct {
        uint64_t offset;
        size_t count;
        bool succeeds;
        const char* reason;
    } cases[] = {
        {0, 1000, true, ""},
        {999, 1, true, ""},
        {0, 1001, false, ": the file ends early: 1001 bytes at offset 0 wanted, 1000 there"},
        {900, 200, false, ": the file ends early: 200 bytes at offset 900 wanted, 100 there"},
        {1000, 1, false, ": the file ends early: 1 bytes at offset 1000 wanted, 0 there"},
        {~uint64_t{0} - 10, 5, false, ": the offset is beyond any file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.count));
        std::vector<unsigned char> back(c.count, 0);
        failure.clear();
        EXPECT_EQ(file->readAt(c.offset, back.data(), back.size(), &failure), c.succeeds);
        EXPECT_EQ(failure, c.succeeds ? std::string() : "cannot read " + file->path() + c.reason);
    }
}

// A file system of 1 MB: the space it has is the space it reports.
TEST(StoreFile, FullDiskRefusesTheReservationAndFailsTheWrite) {
    SmallFileSystem disk(uint64_t{1} << 20);
    if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here (not root)";
    const std::optional<uint64_t> free = freeDiskBytes(disk.path());
    ASSERT_TRUE(free);
    EXPECT_EQ(*free, uint64_t{1} << 20);

    std::string failure;
    std::unique_ptr<StoreFile> file = StoreFile::create(disk.path(), &failure);
    ASSERT_TRUE(file) << failure;
    EXPECT_EQ(file->reserve(uint64_t{2} << 20, &failure), StoreFile::Reservation::NoSpace);
    EXPECT_EQ(file->reserve(uint64_t{1} << 19, &failure), StoreFile::Reservation::Reserved);
    EXPECT_EQ(freeDiskBytes(disk.path()), std::optional<uint64_t>(uint64_t{1} << 19));

    std::vector<unsigned char> bytes(uint64_t{3} << 19, 1);
    failure.clear();
    EXPECT_FALSE(file->writeAt(0, bytes.data(), bytes.size(), &failure));
    EXPECT_EQ(failure, "cannot write to " + file->path() + ": " + std::strerror(ENOSPC));
}

TEST(DiskSpace, IsNothingForAPathThatIsNotThere) {
    EXPECT_EQ(freeDiskBytes("/no/such/path/at/all"), std::nullopt);
    const std::optional<uint64_t> root = freeDiskBytes("/");
    ASSERT_TRUE(root);
}

// ---------------------------------------------------------------------------
// Files left by killed runs

// A child process that makes a store file in `directory` and waits, holding
// its lock, until it is killed. Its file's path is in `path`.
struct StoreHolder {
    ForkedChild child;
    std::string path;
};

std::optional<StoreHolder> startStoreHolder(const std::string& directory) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return std::nullopt;
    StoreHolder holder;
    holder.child.pid = fork();
    if (holder.child.pid == 0) {
        close(pipeEnds[0]);
        std::unique_ptr<StoreFile> file = StoreFile::create(directory, nullptr);
        const std::string path = file ? file->path() : std::string();
        const ssize_t n = write(pipeEnds[1], path.c_str(), path.size());
        close(pipeEnds[1]);
        if (n != static_cast<ssize_t>(path.size())) _exit(1);
        for (;;) pause();
    }
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t total = 0;
    for (ssize_t n; (n = read(pipeEnds[0], buffer + total, sizeof buffer - 1 - total)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        total += n;
    }
    close(pipeEnds[0]);
    if (holder.child.pid < 0 || total <= 0) return std::nullopt;
    holder.path.assign(buffer, static_cast<size_t>(total));
    return holder;
}

TEST(StaleStores, FilesOfKilledRunsGoWhileFilesInUseAndOtherFilesStay) {
    ScratchDirectory scratch;
    const std::string dir = scratch.path();
    ASSERT_FALSE(dir.empty());

    std::optional<StoreHolder> killed = startStoreHolder(dir);
    std::optional<StoreHolder> alive = startStoreHolder(dir);
    ASSERT_TRUE(killed && alive);
    ASSERT_EQ(kill(killed->child.pid, SIGKILL), 0);
    ASSERT_EQ(killed->child.waitForExit(5000), std::optional<int>(128 + SIGKILL));
    ASSERT_TRUE(exists(killed->path)) << "a killed run leaves its file";

    std::string failure;
    std::unique_ptr<StoreFile> own = StoreFile::create(dir, &failure);
    ASSERT_TRUE(own) << failure;
    // Neither an unlocked file of another name, nor a directory or a link
    // that has a store's name, is a store.
    ASSERT_TRUE(touch(dir + "/orbisk-other"));
    ASSERT_EQ(mkdir((dir + "/orbisk-store-1-dir").c_str(), 0700), 0);
    ASSERT_TRUE(touch(dir + "/target"));
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/orbisk-store-1-link").c_str()), 0);

    EXPECT_EQ(removeStaleStores(dir), 1);
    EXPECT_FALSE(exists(killed->path));
    EXPECT_TRUE(exists(alive->path));
    EXPECT_TRUE(exists(own->path()));
    for (const char* name : {"/orbisk-other", "/orbisk-store-1-dir", "/target", "/orbisk-store-1-link"})
        EXPECT_TRUE(exists(dir + name)) << name;
    // The file in use is still locked by its holder after the look.
    EXPECT_FALSE(lockIsFree(alive->path));

    // Once its holder is killed too, it goes at the next look.
    ASSERT_EQ(kill(alive->child.pid, SIGKILL), 0);
    ASSERT_TRUE(alive->child.waitForExit(5000));
    EXPECT_EQ(removeStaleStores(dir), 1);
    EXPECT_FALSE(exists(alive->path));
    EXPECT_TRUE(exists(own->path()));
    EXPECT_EQ(removeStaleStores(dir + "/no-such-directory"), 0);
}

}  // namespace
