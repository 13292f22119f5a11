#pragma once
// One panorama being loaded: a worker thread decodes the picture and cuts it
// into cells (load/decode_worker.h) while the GL thread, polling, makes the
// tiles and uploads them, so that the load takes little longer than the
// decoding. The start of the program and every later switch of panorama go
// through it. Everything here runs on the GL thread, with the window's
// context current from the first advance() on.
#include <memory>
#include <string>

#include "image/data_source.h"
#include "image/image_reader.h"
#include "image/read_failure.h"
#include "load/decode_worker.h"
#include "viewer/sphere_panorama.h"
#include "viewer/zylinder_panorama.h"

class PanoramaLoad {
public:
    enum class State { Loading, Loaded, Failed };

    // Starts loading the picture called `name` ("#NAME" for an embedded one;
    // the text is copied) into `panorama`, a new one that has never loaded,
    // taken over: its tile size and border mode decide the grid. The worker
    // opens it and chooses the reader as readImage does. Fails at once
    // (state() Failed) when the name is null or the border mode has no tiles.
    PanoramaLoad(const char* name, std::unique_ptr<ZylinderPanorama> panorama);
    // As above, reading `source` with `reader` (both taken over); `name`
    // (copied; may be null) only names the load.
    PanoramaLoad(const char* name, std::unique_ptr<ImageReader> reader, std::unique_ptr<DataSource> source,
                 std::unique_ptr<ZylinderPanorama> panorama);
    // Stops the worker (see ~DecodeWorker) and deletes the panorama if it was
    // not taken, with its tiles: needs the context current when tiles were made.
    ~PanoramaLoad();
    PanoramaLoad(const PanoramaLoad&) = delete;
    PanoramaLoad& operator=(const PanoramaLoad&) = delete;

    // Makes and uploads the tiles of the rows the worker has cut, until none
    // is left or `budgetMs` milliseconds have passed (at least one row is
    // done when one is there), and returns the state. Needs a current GL
    // context.
    State advance(double budgetMs);
    // Blocks until the worker has cut another tile row or ended, at most
    // `ms` milliseconds; returns at once when the load is over.
    void waitForWork(int ms);
    // Advances until the load is over, blocking; returns the final state.
    State finish();
    // Asks the worker to stop; the load then fails.
    void cancel();

    State state() const { return state_; }
    // Why the load failed; NoFailure while loading or once loaded.
    LoadFailure failure() const { return failure_; }
    // The reader's cause of an Unreadable load (kind Nothing and no reason
    // when the picture was read but no grid fits it, or the load was
    // cancelled); OutOfMemory with "not enough Memory!" and the picture's
    // sizes when a tile's cell could not be had; kind Nothing for any other state.
    ReadFailure readFailure() const;
    // The share of the work done, 0 to 1: half for the picture rows decoded,
    // half for the tiles uploaded.
    float progress() const;
    // The loaded panorama, once state() is Loaded; null before and after it
    // has been taken, and when the load was shown while loading
    // (showWhileLoading) as a sphere: takeSphere has that one.
    std::unique_ptr<ZylinderPanorama> takePanorama();
    // The loaded panorama when it was shown while loading as a sphere, once
    // state() is Loaded; null otherwise.
    std::unique_ptr<SpherePanorama> takeSphere();
    // Lets a picture kept as levels (a streamed load, too large to be a
    // texture whole) be shown while it loads: once its grid is known, the
    // panorama is laid as the sphere or the cylinder its metadata so far
    // says (Panorama::openGrid), and every tile appears as its coarse
    // texture arrives. Call before the first advance(); other loads show
    // nothing until they are over.
    void showWhileLoading() { showEarly_ = true; }
    // The panorama being built, once it can be shown (see showWhileLoading)
    // and until the load is over: drawn with the tiles it has so far, it
    // stays alive and at this address until the load ends or is deleted.
    // Null otherwise.
    Panorama* shownWhileLoading() const;
    // The worker's progress as last seen by advance(); final once the load
    // is over (with the worker's times).
    const DecodeProgress& decodeProgress() const { return decoded_; }
    // The name the load was started with ("" for none).
    const std::string& name() const { return name_; }

private:
    void start(std::unique_ptr<ImageReader> reader, std::unique_ptr<DataSource> source);
    // The tile source for the panorama's border mode, for the worker (and
    // tileMaker_, for the GL thread); null (and the load failed) when it has
    // none or `canRead` is false.
    std::unique_ptr<TileSource> tilesFor(bool canRead);
    // The driver's capabilities for the worker to make the tiles' mipmap
    // levels with, or null when the panorama's tiles have none.
    const TextureCaps* levelCaps();
    // Whether and how the worker may keep the picture as levels in a tile
    // store, from the panorama's budgets, tile size and the driver.
    StreamSettings streamSettings() const;
    void failWith(LoadFailure why);
    // The panorama the tiles go into: the sphere once the grid was opened
    // as one, else the cylinder.
    Panorama& built();
    // Opens the grid begun for showing (showWhileLoading), on the surface
    // the metadata read so far gives.
    void openForShowing();
    // Ends the grid of a load shown while loading, changing the panorama's
    // kind when the metadata read last moved it to the other surface; false
    // when the grid is incomplete.
    bool finishShownGrid();

    std::string name_;
    std::unique_ptr<ZylinderPanorama> panorama_;
    std::unique_ptr<SpherePanorama> sphere_;  // in place of panorama_, once opened as a sphere
    bool showEarly_ = false;
    std::string openedXmp_;  // the metadata the grid was opened with
    std::unique_ptr<DecodeWorker> worker_;
    State state_ = State::Loading;
    LoadFailure failure_ = LoadFailure::NoFailure;
    bool gridBegun_ = false;
    int tilesPlaced_ = 0;
    int tilesTotal_ = 0;
    DecodeProgress decoded_;
    TextureCaps driverCaps_;  // copied by the worker as it starts
    // An empty source of the border mode's kind, only to make the tiles
    // from the cells: the worker's own, which holds the picture, stays on
    // the worker's side.
    std::unique_ptr<const TileSource> tileMaker_;
};
