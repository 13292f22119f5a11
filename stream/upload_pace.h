#pragma once
// How many bytes of textures a frame may upload so that turning across a
// streamed panorama never slows the frames much: at most half a frame's own
// drawing time of uploads, at the speed this driver has shown. A software
// renderer draws a frame in tens of milliseconds and uploads slowly; a
// graphics card draws in a few and uploads fast; the pace follows both.
// Pure arithmetic on the times the caller measures: no clock, no GL.
#include <cstdint>

class UploadPace {
public:
    // The bytes the next frame may upload: half the frame's drawing time at
    // the upload speed seen, at least `floorBytes` (one tile goes in any
    // case); `startBytes` until both have been seen.
    std::uint64_t allowance() const;

    // One frame's figures: `periodMs` from the start of the previous frame's
    // uploads to the start of this one's (0 or less: unknown, as after a
    // pause), of which `uploadMs` went to the `uploadBytes` uploaded.
    void frame(double periodMs, double uploadMs, std::uint64_t uploadBytes);

    // A pause longer than this between frames says nothing of the drawing.
    static constexpr double kLongestPeriodMs = 1000.0;
    static constexpr std::uint64_t kStartBytes = 512u * 1024u;
    static constexpr std::uint64_t kFloorBytes = 64u * 1024u;
    // The share of a frame's drawing time uploads may add.
    static constexpr double kShare = 0.5;

private:
    double drawMs_ = 0.0;         // smoothed; 0 while unknown
    double bytesPerMs_ = 0.0;     // smoothed; 0 while unknown
};
