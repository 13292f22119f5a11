#pragma once
// The decoding side of a panorama load: a worker thread reads the picture
// into one it allocates and keeps (the reader is only lent it, see
// image/picture_sink.h) and, as its rows become final, a second one cuts the tile rows whose cells
// and rings they cover, top-down for readers that deliver the top row first
// (the picture's finished rows go back to the system as it goes), makes
// their mipmap levels and hands them over to the GL thread. The workers
// never touch GL, GLUT or the boxes; everything here but their thread bodies
// runs on the GL thread.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/data_source.h"
#include "image/image.h"
#include "image/image_reader.h"
#include "image/read_failure.h"
#include "stream/level_fit.h"
#include "stream/tile_store.h"
#include "tiles/texture_caps.h"
#include "tiles/grid_geometry.h"
#include "tiles/tile_source.h"

// Why a load gave no picture.
enum class LoadFailure {
    NoFailure,
    Unreadable,   // the reader gave no picture (or no grid fits it)
    OutOfMemory,  // a tile's cell could not be had
};

// The cells of one tile row, left to right, as TileSource::cutCell made them
// (finished: the GL thread makes them tiles without the worker's source),
// and for each the mipmap levels made ahead (cellMipmapLevels; none when
// they are not wanted or cannot be made ahead). A streamed load hands over
// each tile's coarse cell on its own: the cell of `columns`' column, cut
// from the picture's level `level`.
struct CutRow {
    int row = 0;
    std::vector<std::unique_ptr<Image>> cells;
    std::vector<std::vector<std::unique_ptr<Image>>> levels;
    std::vector<int> columns;  // the cells' columns; empty: 0, 1, 2, ...
    int level = 0;
};

// When a load keeps its picture as levels in a tile store and streams the
// textures (stream/texture_streamer.h) instead of making every tile a
// texture: a picture whose textures would pass the texture budget, or too
// large to hold in one piece.
struct StreamSettings {
    bool possible = false;           // the panorama's tiles and the driver allow it
    std::uint64_t textureBudget = 0;
    std::uint64_t storeBudget = 0;   // the store's bytes in memory; beyond, a file
    int ring = 0;                    // the border mode's ring
};

// Whether a width x height picture of `components` loads streamed with
// `settings` for tiles of `tileEdge`.
bool loadsStreamed(const StreamSettings& settings, int tileEdge, int width, int height, int components);

// How far the worker has come, for the GL thread.
struct DecodeProgress {
    bool started = false;   // the picture's sizes and the grid are known
    bool finished = false;  // the worker has ended (picture read or not)
    LoadFailure failure = LoadFailure::NoFailure;
    ReadFailure readFailure;  // the reader's cause, for an Unreadable failure
    int rowsDecoded = 0;    // picture rows final so far
    int pictureRows = 0;    // the picture's height, once started
    int pictureColumns = 0; // the picture's width, once started
    GridGeometry grid;      // the grid the cells are cut on, once started
    bool streamed = false;  // the picture goes to a tile store (loadsStreamed)
    CoarseLevel coarse;     // the level of the tiles' own textures, when streamed
    double workerMs = 0.0;  // the worker's time from its start to its end, once finished
    double cutMs = 0.0;     // of that, the time spent cutting cells
    std::string xmp;        // the picture's XMP packet: once finished, or as soon as a reader taking rows gives it
};

class DecodeWorker {
public:
    // Starts a thread that reads `source` with `reader` into `tiles` sized
    // to tileEdge x tileEdge; all three are taken over. With `levelCaps`
    // (copied; null for none) it also makes each cell's mipmap levels for a
    // driver of those capabilities.
    DecodeWorker(std::unique_ptr<ImageReader> reader, std::unique_ptr<DataSource> source,
                 std::unique_ptr<TileSource> tiles, int tileEdge, const TextureCaps* levelCaps,
                 const StreamSettings& stream = StreamSettings());
    // As above, for the picture called `name` (copied), opened and its reader
    // chosen on the worker as readImage does.
    DecodeWorker(const std::string& name, std::unique_ptr<TileSource> tiles, int tileEdge,
                 const TextureCaps* levelCaps, const StreamSettings& stream = StreamSettings());
    // Asks the worker to stop and joins it, which takes a few milliseconds
    // wherever the reader is in its file.
    ~DecodeWorker();
    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;

    // Asks the reader to stop at its next row; the worker then finishes
    // with no picture.
    void requestStop();
    // The progress so far.
    DecodeProgress progress() const;
    // The oldest tile row cut and not yet taken, if any.
    std::unique_ptr<CutRow> takeRow();
    // Blocks until a tile row is cut, the worker finishes, or `ms` pass.
    void waitForWork(int ms);
    // The tile store of a streamed load, handed over once the worker has
    // finished; null before, for a load not streamed, and after.
    std::unique_ptr<TileStore> takeStore();

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;  // declared before the thread that uses it
    std::thread thread_;
};
