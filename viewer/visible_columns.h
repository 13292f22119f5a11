#pragma once
// Which tile columns of a cylinder panorama a range of wall angles needs.
// Pure arithmetic, so the per-frame selection can be checked without GL.

// A run of `count` columns starting at `first` and going up, wrapping from
// the last column to column 0. Every index it yields, (first + i) % columns
// for i in 0..count-1, lies in 0..columns-1, and no column appears twice.
struct ColumnRun {
    int first = 0;
    int count = 0;
};

// The columns to draw for the wall angles startAngle..stopAngle (radians),
// with one more column beyond the stop angle, for `columns` columns of
// `columnAngle` radians each but the last (narrower or as wide). Angles in
// -2π..4π are wrapped once into 0..2π; 2π itself stays. A run whose columns
// reach around the whole circle (a span of 2π or more, one that covers every
// column together with its extra column, or angles that are not finite) is
// every column once, from 0. An empty grid (columns < 1 or columnAngle not
// positive) gives an empty run.
ColumnRun visibleColumns(float startAngle, float stopAngle, double columnAngle, int columns);

// The columns to draw for the wall angles startAngle..stopAngle (radians) on
// a wall that does not close the ring: the angles are not wrapped, the run
// never goes past column 0 or the last column, and one more column beyond
// the stop angle is included where there is one. A range that lies wholly
// before angle 0 or beyond the last column still gives the nearest column;
// angles that are not numbers give every column. An empty grid gives an
// empty run.
ColumnRun visibleColumnsOnArc(float startAngle, float stopAngle, double columnAngle, int columns);
