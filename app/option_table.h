#pragma once
// The program's command-line options: the values they fill and the one table
// that describes them to the parser. The program, its tests and the parser's
// fuzzer all build the table here, so a new option is one field of
// OptionValues and one record in makeOptionTable.
#include <climits>
#include <vector>

#include "cmdline/arg_parser.h"

// What the options fill. The parser stores every record's default over these
// start values before it reads the arguments; the flags are int because the
// parser stores yes/no values as int 0 or 1.
struct OptionValues {
    int fullscreen = 0;         // 0 or 1: the window covers the screen
    int borderType = 1;         // tile border mode: 0 none, 1 copied texels, 2 OpenGL border
    int textureFilter = 1;      // 0 or 1: GL_NEAREST or GL_LINEAR for the panorama
    int requestedTileSize = 0;  // tile edge in texels before rounding to a power of two
    // Degrees of the circle the picture's width covers, 1 to 360; 0 when
    // not given (or given as 0), for the picture's own metadata (or the full
    // circle) to decide.
    double horizontalCoverage = 0.0;
    // The kind of panorama, an index in kProjectionWords: 0 as the picture
    // says (its metadata or its proportions), 1 a cylinder, 2 a sphere.
    int projection = 0;
    // The eye's distance behind the centre in radii, 0 to 1: 0 the
    // perspective view, 1 the Pannini (cylinder) or stereographic (sphere).
    double eyeDistance = 0.0;
    // Megabytes (2^20 bytes) of textures the panorama may hold, 16 or more;
    // 0 when not given, for the driver's figures to decide
    // (stream/memory_budget.h).
    int textureMemoryMb = 0;
    // Megabytes (2^20 bytes) the tile store may keep in memory, 1 or more;
    // 0 when not given, for the memory available at start to decide.
    int cacheMb = 0;
    // File name, or "#" and an embedded picture's name, of the panorama: as
    // long as the system takes a path (the desktop entry passes full paths).
    char panoramaName[PATH_MAX] = "";
};

// The words -projection takes, in the order of OptionValues::projection.
extern const char* const kProjectionWords[];

// The program's option table over `values`: "-full", "-border", "-filter",
// "-tile", "-hfov", "-projection", "-eye", "-texmem", "-cache", then the
// positional panorama name, which is always the last record
// (startup gives it a default when the default panorama is embedded). The
// records point into `values`, which must outlive the table.
std::vector<ArgSpec> makeOptionTable(OptionValues& values);
