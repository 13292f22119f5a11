// The program's option records.
#include "app/option_table.h"

namespace {

// A picture covers some of the circle, at most all of it; less than a
// degree is too narrow to draw (and to turn in). The default 0, "as the
// picture says", may be given too.
const ArgRange kCoverageRange{1.0, 360.0, false, true};

// The eye stands from the centre (0) to the wall or sphere (1).
const ArgRange kEyeRange{0.0, 1.0, false, false};

// Texture memory in MB: the coarse level of any panorama is at most 2048
// texels high and is chosen to fit half the budget, so 16 MB always holds it
// with room for the tiles of a view. The default 0, "not given", lets the
// driver's figures decide and cannot be typed.
const ArgRange kTextureMemoryRange{16.0, 2147483647.0, false, false};

// Memory in MB for the tile store: any positive amount; the default 0,
// "not given", lets the memory available at start decide.
const ArgRange kCacheRange{1.0, 2147483647.0, false, false};

}  // namespace

// "auto" is the default, for the picture to decide; the help names the two
// that override it.
const char* const kProjectionWords[] = {"auto", "cylinder", "sphere", nullptr};

std::vector<ArgSpec> makeOptionTable(OptionValues& values) {
    return {
        {"-full", " yes|no", ARG_BOOL, &values.fullscreen, "no", "\t\t use Fullscreen", 0},
        {"-border", " type", ARG_INT, &values.borderType, "1", "\t\t 0=no Border, 1=SW-Border, 2=HW-Border", 0},
        {"-filter", " on|off", ARG_BOOL, &values.textureFilter, "on", "\t use bilinear Texturefiltering", 0},
        {"-tile", " size", ARG_INT, &values.requestedTileSize, "256", "\t\t Size of Texturetiles", 0},
        // The default 0 stands for "not given": the picture's metadata decides.
        {"-hfov", " degrees", ARG_DOUBLE, &values.horizontalCoverage, "0",
         "\t Degrees of the circle the picture covers, 1 to 360 (0: as the picture says, else 360)", 0, &kCoverageRange},
        {"-projection", " cylinder|sphere", ARG_CHOICE, &values.projection, "auto",
         "\t Kind of panorama (auto: a sphere when the picture says so or is twice as wide as high)", 0, nullptr,
         kProjectionWords},
        {"-eye", " d", ARG_DOUBLE, &values.eyeDistance, "0",
         "\t\t View from d radii behind the centre, 0 to 1 (0 perspective, 1 Pannini or stereographic)", 0,
         &kEyeRange},
        {"-texmem", " MB", ARG_INT, &values.textureMemoryMb, "0",
         "\t\t Texture memory in MB of 2^20 bytes, at least 16 (not given: a quarter of the graphics memory, at most "
         "1024)", 0, &kTextureMemoryRange},
        {"-cache", " MB", ARG_INT, &values.cacheMb, "0",
         "\t\t Memory in MB of 2^20 bytes for the tiles kept off the graphics card, at least 1 (not given: half the memory "
         "available at start)", 0, &kCacheRange},
        // Positional, so it must stay last: startup patches its default.
        {nullptr, " filename", ARG_STRING, values.panoramaName, nullptr, "\t\t Panorama to show",
         sizeof values.panoramaName},
    };
}
