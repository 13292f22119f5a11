// The tile store: an index of slots, the images themselves in memory, or
// their bytes appended to a locked temporary file.
#include "stream/tile_store.h"

#include <limits>
#include <optional>
#include <new>
#include <utility>

#include "platform/disk_space.h"
#include "platform/store_directory.h"
#include "platform/store_file.h"

namespace {

// The most tile levels one store indexes, for an index of at most about
// 100 MB: a 65500 x 65500 picture in tiles of 256 texels has about 600000
// (66000 tiles of 9 levels), in tiles of 128 about half of the most; tiles
// of 64 would be refused.
constexpr uint64_t kMostSlots = uint64_t{1} << 22;

constexpr uint64_t kMegabyte = uint64_t{1} << 20;

// Writes the cause only when the caller asked for one; every refusal in create and put reports
// through here.
void setFailure(std::string* failure, std::string text) {
    if (failure) *failure = std::move(text);
}

std::string tileName(int column, int row, int level) {
    return "tile (" + std::to_string(column) + ", " + std::to_string(row) + ") level " + std::to_string(level);
}

std::string noSpaceReason(uint64_t need, const std::string& directory, uint64_t freeBytes) {
    // Rounded so that the figures never hide the shortage: what is needed
    // up, what is free down.
    const uint64_t needMegabytes = need / kMegabyte + (need % kMegabyte != 0);
    // For a need of 3 MB and one byte with 5.9 MB free, the line reads need 4 MB and 5 MB free.
    return "not enough disk space for the tile store: need " + std::to_string(needMegabytes) + " MB in " +
           directory + ", " + std::to_string(freeBytes / kMegabyte) + " MB free";
}

// True when the image's fields describe a picture its bytes can hold: what
// every read of it relies on.
bool consistent(const Image& image) {
    if (!image.valid() || image.width <= 0 || image.height <= 0) return false;
    if (image.components < 1 || image.components > 4) return false;
    // Only these alignments are taken, and the stride must be a multiple of the one given, so that
    // each row starts where the alignment says.
    if (image.alignment != 1 && image.alignment != 2 && image.alignment != 4 && image.alignment != 8) return false;
    // Width times components in long long, so a wide image cannot overflow before the stride is
    // compared with it.
    const long long row = static_cast<long long>(image.width) * image.components;
    if (image.stride < row || image.stride % image.alignment != 0) return false;
    // The whole image's bytes must fit in an int; the product is formed in long long so that it
    // cannot itself overflow.
    return static_cast<long long>(image.stride) * image.height <= std::numeric_limits<int>::max();
}

}  // namespace

Image* TileBuffer::reshape(int width, int height, int components, int alignment, int stride) {
    if (width <= 0 || height <= 0 || components <= 0 || alignment <= 0 ||
        stride < static_cast<long long>(width) * components)
        return nullptr;
    // Both factors are already known positive, so the product in size_t is the block the reshaped
    // image needs.
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    // Memory only grows: a smaller tile reuses the larger block, so capacity_ may exceed stride x
    // height.
    if (bytes > capacity_) {
        // The old block is freed before the new one is asked for, so the two are never held at
        // once; when the allocation fails the buffer is left empty with capacity 0, and the next
        // call tries again.
        image_.data.reset();
        capacity_ = 0;
        image_.data.reset(new (std::nothrow) unsigned char[bytes]);
        if (!image_.data) return nullptr;
        capacity_ = bytes;
    }
    // The sizes change only once the memory for them is there, so a failed call leaves the image
    // as it was.
    image_.width = width;
    image_.height = height;
    image_.components = components;
    image_.alignment = alignment;
    image_.stride = stride;
    return &image_;
}

std::unique_ptr<TileStore> TileStore::create(const TileStoreSettings& settings, std::string* failure) {
    if (settings.columns <= 0 || settings.rows <= 0 || settings.levels <= 0) {
        setFailure(failure, "the tile store's grid is empty");
        return nullptr;
    }
    // Two sides below 2^31 multiply within 64 bits; the levels only once
    // the tiles are known to be few enough.
    const uint64_t tiles = static_cast<uint64_t>(settings.columns) * static_cast<uint64_t>(settings.rows);
    // A 2048 x 2048 grid has 4194304 tiles, exactly the most; with 2 levels the second test
    // refuses it.
    if (tiles > kMostSlots || tiles * static_cast<uint64_t>(settings.levels) > kMostSlots) {
        setFailure(failure, "the tile store cannot index " + std::to_string(settings.columns) + " x " +
                                std::to_string(settings.rows) + " tiles of " + std::to_string(settings.levels) +
                                " levels");
        return nullptr;
    }
    const uint64_t slotCount = tiles * static_cast<uint64_t>(settings.levels);
    // An estimate equal to the budget still stays in memory, and no directory or disk is touched
    // then.
    if (settings.estimatedBytes <= settings.memoryBudget)
        return std::unique_ptr<TileStore>(new TileStore(settings, static_cast<size_t>(slotCount), nullptr));

    const std::string directory = settings.directory.empty()
                                      ? firstUsableStoreDirectory(storeDirectoryCandidates())
                                      : settings.directory;
    if (directory.empty()) {
        setFailure(failure, "no directory for the tile store can be written");
        return nullptr;
    }
    const std::optional<uint64_t> freeBytes = freeDiskBytes(directory);
    // When the free space cannot be told, this check is skipped and the reservation below is left
    // to refuse.
    if (freeBytes && *freeBytes < settings.estimatedBytes) {
        setFailure(failure, noSpaceReason(settings.estimatedBytes, directory, *freeBytes));
        return nullptr;
    }
    std::string why;
    std::unique_ptr<StoreFile> file = StoreFile::create(directory, &why);
    if (!file) {
        setFailure(failure, "cannot make the tile store: " + why);
        return nullptr;
    }
    switch (file->reserve(settings.estimatedBytes, &why)) {
    case StoreFile::Reservation::Reserved:
    // A file system that cannot reserve still gets the store; the file then only grows as tiles
    // are appended.
    case StoreFile::Reservation::Unsupported:
        break;
    case StoreFile::Reservation::NoSpace:
        // The space went between the question and the reservation. What a
        // failed reservation took is given back with the file before the
        // free space is told.
        file.reset();
        // Free space that cannot be told is reported as 0 MB.
        setFailure(failure, noSpaceReason(settings.estimatedBytes, directory, freeDiskBytes(directory).value_or(0)));
        return nullptr;
    case StoreFile::Reservation::Failed:
        setFailure(failure, "cannot make the tile store: " + why);
        return nullptr;
    }
    // slotCount is at most kMostSlots here, so the narrowing to size_t keeps it whole.
    return std::unique_ptr<TileStore>(new TileStore(settings, static_cast<size_t>(slotCount), std::move(file)));
}

TileStore::TileStore(const TileStoreSettings& settings, size_t slotCount, std::unique_ptr<StoreFile> file)
    : columns_(settings.columns),
      rows_(settings.rows),
      levels_(settings.levels),
      estimatedBytes_(settings.estimatedBytes),
      memoryBudget_(settings.memoryBudget),
      file_(std::move(file)),
      slots_(slotCount) {
    // Only a store in memory keeps an image per slot; a file store keeps just the slots' sizes and
    // offsets.
    if (!file_) images_.resize(slotCount);
}

TileStore::~TileStore() = default;

long long TileStore::slotIndex(int column, int row, int level) const {
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_ || level < 0 || level >= levels_) return -1;
    // Tiles row-major, each tile's levels side by side: in a grid of 3 columns and 4 levels, tile
    // (1, 2) at level 3 is (2 x 3 + 1) x 4 + 3 = 31.
    return (static_cast<long long>(row) * columns_ + column) * levels_ + level;
}

bool TileStore::put(int column, int row, int level, std::unique_ptr<Image> image, std::string* failure) {
    const long long index = slotIndex(column, row, level);
    if (index < 0) {
        setFailure(failure, tileName(column, row, level) + " is outside the tile store's grid");
        return false;
    }
    if (!image || !consistent(*image)) {
        setFailure(failure, tileName(column, row, level) + " has no picture to store");
        return false;
    }
    const uint64_t bytes = image->byteCount();
    // The slot's fields are filled before the lock is taken, so the lock covers only the checks
    // and the index.
    Slot filled;
    filled.state = Slot::State::Stored;
    filled.components = static_cast<unsigned char>(image->components);
    filled.alignment = static_cast<unsigned char>(image->alignment);
    filled.width = image->width;
    filled.height = image->height;
    filled.stride = image->stride;

    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[static_cast<size_t>(index)];
    // A slot in Writing counts as taken too, so two puts of one place can never both append.
    if (slot.state != Slot::State::Empty) {
        setFailure(failure, tileName(column, row, level) + " is already in the tile store");
        return false;
    }
    if (!file_) {
        // Written as a subtraction so that no sum can overflow; every put in memory kept
        // storedBytes_ within the budget, so it cannot underflow either.
        if (bytes > memoryBudget_ - storedBytes_) {
            setFailure(failure, "the tile store would go over its memory budget of " +
                                    std::to_string(memoryBudget_ / kMegabyte) + " MB");
            return false;
        }
        slot = filled;
        images_[static_cast<size_t>(index)] = std::move(image);
        storedBytes_ += bytes;
        return true;
    }
    // The file's range is taken under the lock and written without it, so
    // that other threads put and read meanwhile; the slot says Writing until
    // the bytes are there.
    if (bytes > std::numeric_limits<uint64_t>::max() - fileEnd_) {
        setFailure(failure, "the tile store's file would be too large");
        return false;
    }
    filled.offset = fileEnd_;
    // A write that fails leaves this range unused: fileEnd_ is not wound back, since other puts
    // may have taken ranges after it meanwhile.
    fileEnd_ += bytes;
    slot.state = Slot::State::Writing;
    lock.unlock();

    std::string why;
    const bool written = file_->writeAt(filled.offset, image->data.get(), static_cast<size_t>(bytes), &why);
    // The image goes straight after its write, written or not, so a file store holds no picture in
    // memory.
    image.reset();
    if (written) file_->dropFromCache(filled.offset, bytes);

    lock.lock();
    if (!written) {
        // Back to Empty, so the same place may be put again.
        slots_[static_cast<size_t>(index)].state = Slot::State::Empty;
        setFailure(failure, "cannot keep " + tileName(column, row, level) + ": " + why);
        return false;
    }
    // Stored only now, with its offset, so has and read never see bytes still on their way to the
    // file.
    slots_[static_cast<size_t>(index)] = filled;
    storedBytes_ += bytes;
    return true;
}

bool TileStore::has(int column, int row, int level) const {
    const long long index = slotIndex(column, row, level);
    if (index < 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // A slot still Writing answers false, as an Empty one does.
    return slots_[static_cast<size_t>(index)].state == Slot::State::Stored;
}

TileRead TileStore::read(int column, int row, int level, TileBuffer& buffer) const {
    TileRead result;
    const long long index = slotIndex(column, row, level);
    if (index < 0) return result;
    Slot slot;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The slot is copied under the lock; the file read below, done without the lock, works
        // from this copy.
        slot = slots_[static_cast<size_t>(index)];
        if (slot.state != Slot::State::Stored) return result;
        // A stored image is never changed or freed before the store goes.
        if (!file_) {
            result.status = TileReadStatus::Read;
            result.image = images_[static_cast<size_t>(index)].get();
            return result;
        }
    }
    // The buffer belongs to the calling thread; its image holds this tile only until the buffer
    // serves another read.
    Image* image = buffer.reshape(slot.width, slot.height, slot.components, slot.alignment, slot.stride);
    if (!image) {
        result.status = TileReadStatus::Failed;
        result.failure = "not enough memory to read " + tileName(column, row, level) + " back";
        return result;
    }
    std::string why;
    if (!file_->readAt(slot.offset, image->data.get(), image->byteCount(), &why)) {
        result.status = TileReadStatus::Failed;
        result.failure = "cannot read " + tileName(column, row, level) + " back: " + why;
        return result;
    }
    result.status = TileReadStatus::Read;
    result.image = image;
    return result;
}

std::string TileStore::location() const { return file_ ? file_->path() : "in memory"; }

// Locked because puts on other threads add to the count.
uint64_t TileStore::storedBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return storedBytes_;
}
