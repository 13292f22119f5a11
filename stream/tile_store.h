#pragma once
// The CPU side of a tiled panorama: every tile's picture at every mipmap
// level, put in by the threads that make them and read back on demand by the
// thread that uploads textures. Whether it lives in memory or in a temporary
// file is decided once, when it is made, from the caller's estimate of all
// the bytes it will hold against a memory budget: in memory each image is
// kept as it was handed over, without a copy; in a file each is appended and
// freed at once, so that the process's resident memory does not grow with
// the picture (the index and the readers' buffers stay).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "image/image.h"

class StoreFile;

// What a store is made for.
struct TileStoreSettings {
    int columns = 0;              // tiles across the grid
    int rows = 0;                 // tiles up the grid
    int levels = 0;               // levels a tile may have: level 0 the tile as cut, level k its k-th mipmap level
    uint64_t estimatedBytes = 0;  // all the images of all the levels together, as the caller reckons them
    uint64_t memoryBudget = 0;    // the most the store may keep in memory
    std::string directory;        // where a file goes; empty: the first usable store directory of the environment
};

// A caller's image that reads from a file store land in, kept from read to
// read so that memory is allocated only when a larger tile comes. One
// buffer serves one thread.
class TileBuffer {
public:
    // The buffer's image reshaped to the sizes (`stride` bytes a row, at
    // least width x components), its memory grown when it is too small; its
    // bytes are left as they were. Null when a size is not positive or memory
    // runs out.
    Image* reshape(int width, int height, int components, int alignment, int stride);
    // The bytes the buffer holds now.
    size_t capacity() const { return capacity_; }

private:
    Image image_{0, 0, 1, 1};
    size_t capacity_ = 0;
};

// How a read ended.
enum class TileReadStatus {
    Read,       // `image` holds the tile
    NotStored,  // nothing was put for it (yet)
    Failed,     // the file could not give it back; `failure` says why
};

struct TileRead {
    TileReadStatus status = TileReadStatus::NotStored;
    // The tile: the store's own image in memory (valid while the store
    // lives), the buffer's image for a file. Read it, never change it.
    const Image* image = nullptr;
    std::string failure;
};

class TileStore {
public:
    // A store for the grid of `settings`: in memory when the estimate is
    // within the memory budget, else in a new file in the directory, whose
    // free space must hold the estimate; that space is reserved at once
    // where the file system can. Null, with the cause in *failure (when not
    // null) as one plain line, when the grid's sizes are not positive or too
    // large, no directory can be used, the disk has not the space, or the
    // file cannot be made.
    static std::unique_ptr<TileStore> create(const TileStoreSettings& settings, std::string* failure);
    // Frees the images, or closes and removes the file. Every thread that
    // puts or reads must have stopped.
    ~TileStore();
    TileStore(const TileStore&) = delete;
    TileStore& operator=(const TileStore&) = delete;

    // Takes over `image` as the picture of tile (column, row) at `level`;
    // any thread, at the same time as others put and read. False, with the
    // cause in *failure (when not null), when the place is outside the grid
    // or already taken, the image is empty or its sizes are inconsistent,
    // the store in memory would go over its budget, or the file cannot be
    // written (a full disk); the image is freed either way.
    bool put(int column, int row, int level, std::unique_ptr<Image> image, std::string* failure);
    // True when the tile's level has been put (and, for a file, written).
    bool has(int column, int row, int level) const;
    // The tile's level, read into `buffer` for a file; any thread, at the
    // same time as others put and read, each with a buffer of its own. An
    // image read back from a file equals the one put, byte for byte, or the
    // read fails: a short or failing file is never taken for a picture.
    TileRead read(int column, int row, int level, TileBuffer& buffer) const;

    // True when the images are kept in memory.
    bool inMemory() const { return !file_; }
    // Where the images are, for the reports: "in memory" or the file's path.
    std::string location() const;
    // The bytes of the images put so far.
    uint64_t storedBytes() const;
    // The estimate and budget the store was made with.
    uint64_t estimatedBytes() const { return estimatedBytes_; }
    uint64_t memoryBudget() const { return memoryBudget_; }

private:
    // One tile's level: its state and sizes, and its bytes' place in the file.
    struct Slot {
        enum class State : unsigned char { Empty, Writing, Stored };
        State state = State::Empty;
        unsigned char components = 0;
        unsigned char alignment = 0;
        int width = 0;
        int height = 0;
        int stride = 0;
        uint64_t offset = 0;
    };

    TileStore(const TileStoreSettings& settings, size_t slotCount, std::unique_ptr<StoreFile> file);
    // The slot's index, or -1 when the place is outside the grid.
    long long slotIndex(int column, int row, int level) const;

    const int columns_;
    const int rows_;
    const int levels_;
    const uint64_t estimatedBytes_;
    const uint64_t memoryBudget_;
    const std::unique_ptr<StoreFile> file_;  // null in memory

    // Guards everything below; never held while the file is read or written.
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<Image>> images_;  // in memory, by slot; empty for a file
    uint64_t fileEnd_ = 0;                        // where the next image goes in the file
    uint64_t storedBytes_ = 0;
};
