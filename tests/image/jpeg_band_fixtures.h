#pragma once
// Pictures for the tests of JPEG bands: a source for cjpeg whose every
// channel has grain, so that each chroma row differs from its neighbours
// and an upsampling that saw the wrong row shows; the cjpeg and libjpeg
// files both ways of decoding bands are tried on, and their restart markers
// broken in the ways a band must notice.
#include <cstddef>
#include <string>
#include <vector>

#include "tests/image/image_fixtures.h"
#include "tests/support/temporary_directory.h"

// The thread counts a banded read is compared on with a single pass.
inline constexpr int kBandThreadCounts[] = {2, 3, 7};

// Writes a width x height PPM with grain in `folder`; its path.
std::string writeGrainPicture(TemporaryDirectory& folder, int width, int height);

// Runs `command` in a shell, its output dropped; true when it succeeded.
bool runQuietly(const std::string& command);

// Runs cjpeg with `options` on the picture at `source`, writing `path`;
// true when it succeeded.
bool runCjpeg(const std::string& options, const std::string& source, const std::string& path);

// The file cjpeg writes with `options` from a width x height picture with
// grain; empty when cjpeg failed.
Bytes cjpegGrainFile(int width, int height, const std::string& options);

struct CjpegBandCase {
    const char* what;
    const char* options;  // cjpeg's
    bool bands;           // the restart markers fall at the starts of MCU rows
};

// cjpeg's samplings and restart intervals, in MCU rows and in MCUs, on a
// picture 237 pixels wide (no multiple of any MCU): those that part it into
// bands and those that do not.
extern const std::vector<CjpegBandCase> kCjpegBandCases;

struct NamedJpegOptions {
    const char* what;
    JpegOptions options;
};

// Files of `width` x `height` libjpeg writes with a restart marker every MCU
// row or every 4: RGB, YCCK, CMYK without an Adobe marker, 4:4:4.
std::vector<NamedJpegOptions> restartRowJpegs(int width, int height);

// The offsets of the restart markers (their 0xFF) in `file`'s scan.
std::vector<size_t> restartMarkers(const Bytes& file);

// `good` without the restart marker at `marker`.
Bytes withMarkerRemoved(const Bytes& good, size_t marker);

// `good` with the restart marker at `marker` numbered `number` (0 to 7).
Bytes withMarkerNumbered(const Bytes& good, size_t marker, int number);

// `good` with a restart marker numbered 0 inserted at `at`.
Bytes withMarkerInserted(const Bytes& good, size_t at);

// `good` with the restart marker at `marker` 3 bytes earlier: their count
// and order stay right, the place does not.
Bytes withMarkerMoved(const Bytes& good, size_t marker);

// `good` with its entropy-coded bytes in [from, to) changed, restart markers
// untouched and no marker made.
Bytes withDataDamaged(const Bytes& good, size_t from, size_t to);
