// The column selection of the per-frame draw, as plain arithmetic.
#include "viewer/visible_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "viewer/angle_units.h"

namespace {

// The default panorama cut with software borders: 8 columns of 254 pixels
// of 1801, the last 23 pixels wide.
const double kDefaultColumn = 254.0 * (static_cast<double>(kTwoPi) / 1801.0);

// Lists the columns a run draws, in draw order, wrapping past the last column back to 0 by the
// modulo: first 6 with count 4 of 8 gives 6, 7, 0, 1. `columns` must be positive whenever the run
// has a count.
std::vector<int> expand(const ColumnRun& run, int columns) {
    std::vector<int> order;
    for (int i = 0; i < run.count; ++i) order.push_back((run.first + i) % columns);
    return order;
}

// The columns 0 to columns - 1 in order: the expected answer wherever the whole turn is drawn,
// which also fixes the run's first column at 0.
std::vector<int> everyColumn(int columns) {
    std::vector<int> all;
    for (int c = 0; c < columns; ++c) all.push_back(c);
    return all;
}

// One row of the table: a label for the trace, the range's two ends in radians, one column's
// angle, the column count and the columns expected in draw order.
struct SelectionCase {
    const char* what;
    float start;
    float stop;
    double columnAngle;
    int columns;
    std::vector<int> expected;
};

TEST(VisibleColumns, SelectsTheDescribedColumns) {
    // Rows with NaN or infinite ends expect every column, as a whole turn does.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const SelectionCase cases[] = {
        {"inside one column, plus the next", 1.0f, 1.2f, kDefaultColumn, 8, {1, 2}},
        {"over two boundaries", 0.5f, 2.0f, kDefaultColumn, 8, {0, 1, 2, 3}},
        {"across angle 0", 5.9f, 0.4f, kDefaultColumn, 8, {6, 7, 0, 1}},
        {"stop in the last column wraps to 0", 5.0f, 6.25f, kDefaultColumn, 8, {5, 6, 7, 0}},
        {"start and stop in the last column", 6.21f, 6.25f, kDefaultColumn, 8, {7, 0}},
        {"negative start counts from 2π", -0.3f, 0.2f, kDefaultColumn, 8, {6, 7, 0, 1}},
        {"stop beyond 2π counts from 0", 6.0f, kTwoPi + 0.2f, kDefaultColumn, 8, {6, 7, 0, 1}},
        {"both beyond 2π", kTwoPi + 0.1f, kTwoPi + 1.0f, kDefaultColumn, 8, {0, 1, 2}},
        {"stop of exactly 2π stays 2π", 5.5f, kTwoPi, kDefaultColumn, 8, {6, 7, 0}},
        {"one column", 0.3f, 1.5f, static_cast<double>(kTwoPi), 1, {0}},
        {"one column, range across 0", -0.5f, 0.5f, static_cast<double>(kTwoPi), 1, {0}},
        {"one column, whole turn", 0.0f, kTwoPi, static_cast<double>(kTwoPi), 1, {0}},
        {"exact multiple, stop at the last column's end", 4.0f, kTwoPi, kTwoPi / 4.0, 4, {2, 3, 0, 1}},
        {"whole turn", 0.0f, kTwoPi, kDefaultColumn, 8, everyColumn(8)},
        {"all but a little of the turn", 1.0f, 7.0f, kDefaultColumn, 8, everyColumn(8)},
        {"every column and its extra one", 0.5f, 6.0f, kDefaultColumn, 8, everyColumn(8)},
        {"field of view beyond 720 degrees", -7.0f, 7.5f, kDefaultColumn, 8, everyColumn(8)},
        {"far beyond any turn", -1000.0f, 1000.0f, kDefaultColumn, 8, everyColumn(8)},
        {"not a number", nan, 1.0f, kDefaultColumn, 8, everyColumn(8)},
        {"infinite", -inf, inf, kDefaultColumn, 8, everyColumn(8)},
        {"no columns", 0.0f, 1.0f, kDefaultColumn, 0, {}},
        {"no column angle", 0.0f, 1.0f, 0.0, 8, {}},
    };
    // Each run is expanded with its own row's column count. The rows with no columns or no column
    // angle expect an empty list, so their count is 0 and the modulo in expand is never reached.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(expand(visibleColumns(c.start, c.stop, c.columnAngle, c.columns), c.columns), c.expected);
    }
}

// Angles far outside -2π..4π are brought in by whole turns instead of
// producing negative column numbers.
TEST(VisibleColumns, AnglesBeyondOneCorrectionStayOnTheGrid) {
    // These run from a few turns out to magnitudes where a float keeps no fraction of a turn. Only
    // the run's bounds are checked here, not which columns it names.
    const float starts[] = {-20.0f, -12.7f, -6.3f, 13.0f, 100.0f, 1.0e6f, -1.0e30f};
    for (const float start : starts) {
        SCOPED_TRACE(start);
        // Each range is half a radian wide, so at least one column must be named.
        const ColumnRun run = visibleColumns(start, start + 0.5f, kDefaultColumn, 8);
        EXPECT_GE(run.first, 0);
        EXPECT_LT(run.first, 8);
        EXPECT_GE(run.count, 1);
        EXPECT_LE(run.count, 8);
    }
    // -12.7 lies 0.134 before a whole number of turns, -12.6 0.034 before.
    EXPECT_EQ(expand(visibleColumns(-12.7f, -12.6f, kDefaultColumn, 8), 8), (std::vector<int>{6, 7, 0}));
}

// Over many ranges shorter than a turn: every column that some angle of the
// range falls in is drawn, each once, and every index is on the grid.
TEST(VisibleColumns, CoversEveryColumnTheRangeTouchesOnce) {
    // A picture width in pixels and the pitch of one column in pixels.
    struct Grid {
        int pictureWidth;
        int pitch;
    };
    const Grid grids[] = {{1801, 254}, {1801, 256}, {1024, 256}, {100, 256}, {512, 62}, {3, 2}};
    for (const auto& grid : grids) {
        // The pitch is rounded up: 1801 by 254 gives 1800 / 254 = 7, plus 1, so 8 columns. 100 by
        // 256 gives a single column wider than the turn, and 3 by 2 gives 2 columns.
        const int columns = (grid.pictureWidth - 1) / grid.pitch + 1;
        const double perPixel = static_cast<double>(kTwoPi) / grid.pictureWidth;
        const double columnAngle = grid.pitch * perPixel;
        // Starts step by 0.37 over three turns, from below 0 to beyond 2π. Spans step by 0.29 and
        // stay under a full turn.
        for (double start = -6.2; start < 12.4; start += 0.37) {
            for (double span = 0.0; span < 6.28; span += 0.29) {
                SCOPED_TRACE(::testing::Message() << "width " << grid.pictureWidth << " pitch " << grid.pitch
                                                  << " start " << start << " span " << span);
                const auto startAngle = static_cast<float>(start);
                const auto stopAngle = static_cast<float>(start + span);
                const ColumnRun run = visibleColumns(startAngle, stopAngle, columnAngle, columns);
                // The ASSERTs end this case at its first failure, so one bad range reports once.
                ASSERT_LE(run.count, columns);
                std::set<int> drawn;
                for (const int column : expand(run, columns)) {
                    ASSERT_GE(column, 0);
                    ASSERT_LT(column, columns);
                    // `second` is false when the column was already in the set, meaning the run
                    // names it twice.
                    ASSERT_TRUE(drawn.insert(column).second) << "column " << column << " twice";
                }
                // Clear of the ends, where single and double precision may
                // put an angle on either side of a column boundary.
                const double turn = static_cast<double>(kTwoPi);
                // Each sampled angle is brought into 0..2π by fmod, adding a turn when negative.
                // Its column is the whole number of column angles it lies in. The clamp keeps an
                // index that rounds up to `columns` on the last column; in the 1801-wide grids, 2π
                // / 0.886 is 7.09, so index 7 is the most reached there.
                for (double a = startAngle + 1.0e-5; a <= stopAngle - 1.0e-5; a += 0.005) {
                    double onWall = std::fmod(a, turn);
                    if (onWall < 0.0) onWall += turn;
                    const int column = std::min(static_cast<int>(onWall / columnAngle), columns - 1);
                    ASSERT_EQ(drawn.count(column), 1u) << "angle " << a << " in column " << column;
                }
            }
        }
    }
}

}  // namespace

namespace {

// Half the circle cut into 8 columns of 0.4 radians, the last one 0.3416:
// the wall ends at π.
constexpr double kArcColumn = 0.4;

TEST(VisibleColumnsOnArc, NeverWrapsAndStaysOnTheWall) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const SelectionCase cases[] = {
        {"inside one column, plus the next", 0.9f, 1.1f, kArcColumn, 8, {2, 3}},
        {"from the left end", 0.0f, 1.0f, kArcColumn, 8, {0, 1, 2, 3}},
        // The view's scaled field may reach a little past an end.
        {"starting before the left end", -0.05f, 0.5f, kArcColumn, 8, {0, 1, 2}},
        {"up to the right end", 2.5f, 3.1416f, kArcColumn, 8, {6, 7}},
        {"past the right end", 2.9f, 3.3f, kArcColumn, 8, {7}},
        {"the whole arc", 0.0f, 3.1416f, kArcColumn, 8, everyColumn(8)},
        {"wholly before the wall", -1.0f, -0.5f, kArcColumn, 8, {0, 1}},
        {"wholly beyond the wall", 5.0f, 6.0f, kArcColumn, 8, {7}},
        {"reversed range", 1.1f, 0.9f, kArcColumn, 8, {2, 3}},
        {"infinite ends", -inf, inf, kArcColumn, 8, everyColumn(8)},
        {"not a number", nan, 1.0f, kArcColumn, 8, everyColumn(8)},
        {"one column", 0.1f, 0.2f, 0.5, 1, {0}},
        {"no columns", 0.0f, 1.0f, kArcColumn, 0, {}},
        {"no column angle", 0.0f, 1.0f, 0.0, 8, {}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ColumnRun run = visibleColumnsOnArc(c.start, c.stop, c.columnAngle, c.columns);
        // max(columns, 1) keeps expand's modulo off zero for the row with no columns. With no
        // wrap, the modulo changes nothing for the other rows.
        EXPECT_EQ(expand(run, std::max(c.columns, 1)), c.expected);
        // A run that ends at or before the column count ends on the wall without wrapping. With no
        // columns, it must be empty at 0.
        EXPECT_LE(run.first + run.count, std::max(c.columns, 0)) << "the run wraps";
    }
}

}  // namespace
