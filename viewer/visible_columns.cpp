#include "viewer/visible_columns.h"

#include <algorithm>
#include <cmath>

#include "viewer/angle_units.h"

namespace {

// The draw wraps each angle once, in single precision, so that callers may
// hand over heading ± half the field of view unwrapped. An angle that is still
// outside 0..2π came from beyond -2π..4π and is brought in by whole turns, so
// that no negative column number can come out of it.
double wrapAngle(float angle) {
    float once = angle;
    if (once < 0.0f) once += kTwoPi;
    if (once > kTwoPi) once -= kTwoPi;
    if (once >= 0.0f && once <= kTwoPi) return once;
    double turned = std::fmod(static_cast<double>(angle), static_cast<double>(kTwoPi));
    if (turned < 0.0) turned += kTwoPi;
    return turned;
}

// Truncated: column k holds the angles from k to k + 1 column angles, and the
// wrapped angles here are never negative, so truncation is the floor. The
// bound only keeps a column angle far too small for the grid from
// overflowing the conversion.
int columnOf(double angle, double columnAngle) {
    return static_cast<int>(std::min(angle / columnAngle, 1.0e9));
}

}  // namespace

ColumnRun visibleColumns(float startAngle, float stopAngle, double columnAngle, int columns) {
    if (columns < 1 || !(columnAngle > 0.0)) return ColumnRun{};
    const ColumnRun everyColumn{0, columns};
    if (!std::isfinite(startAngle) || !std::isfinite(stopAngle)) return everyColumn;
    const double span = static_cast<double>(stopAngle) - static_cast<double>(startAngle);
    if (span >= static_cast<double>(kTwoPi)) return everyColumn;

    const double start = wrapAngle(startAngle);
    const double stop = wrapAngle(stopAngle);
    const int startColumn = columnOf(start, columnAngle);
    const int stopColumn = columnOf(stop, columnAngle);
    const int first = startColumn % columns;
    const int last = (stopColumn + 1) % columns;

    // Taken modulo the column count, first and last cannot tell a range that
    // needs more than every column from a short one, so count the columns
    // without wrapping: a stop that lies before the start has gone once round.
    if (span >= 0.0) {
        const long long needed = static_cast<long long>(stopColumn) + (stop < start ? columns : 0) - startColumn + 2;
        if (needed > columns) return everyColumn;
    }
    if (first <= last) return ColumnRun{first, last - first + 1};
    return ColumnRun{first, columns - first + last + 1};
}
