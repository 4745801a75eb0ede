#pragma once

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <span>
#include <utility>
#include <vector>

#include "curve.h"

namespace ondalis {

// What a curve does inside one pixel column: where it comes in and goes out, and its lowest
// and highest. Drawing these instead of every point draws the same picture at any rate.
struct Column {
    double time = 0.0;  // the point's own time when the column holds one, else the column's middle
    double first = 0.0, last = 0.0, lo = 0.0, hi = 0.0;
    bool joined = true;  // the line comes in from the column before: no gap lies between them
};

// A stretch without data: no row came from `from` (the last row before) to `to` (the first
// after). A curve's line never crosses one.
struct Gap {
    double from = 0.0, to = 0.0;
};

// Whether one of `gaps` (in time order) lies between the times `a` and `b`.
bool gapBetween(std::span<const Gap> gaps, double a, double b);

// How many seconds a pixel column spans when `from`…`to` lies across `pixels`. Rounded to the
// nanosecond: a following view's span comes out of a subtraction whose last bits change from
// frame to frame, and columns a hair wider would all have to be worked out again.
double columnWidth(double from, double to, double pixels);

// The columns of `points` (in time order) between `from` and `to`, `width` seconds each.
// Columns sit on multiples of `width` from time zero, so a view that scrolls by part of a
// column moves the picture without reshuffling which points share a column. The last point
// before `from` and the first after `to` come along, each alone, for the lines in and out.
// A column after one of `gaps` is not joined to the one before it. A gap narrower than a
// column may lie inside one: too narrow to show, it does not break the line.
// `Points`: a Curve, or a QList<QPointF> (what a Curve is compared with).
template <class Points>
std::vector<Column> reduceToColumns(const Points& points, double from, double to, double width,
                                    std::span<const Gap> gaps = {});

// The columns of a curve that only grows at its end (a live view), kept between frames: a
// column that no new point can reach is worked out once, not at every frame. Gives what
// reduceToColumns gives for the same arguments.
class ColumnCache {
public:
    // `gaps` only ever grow at their end, past every point already there, as rows come.
    template <class Points>
    std::vector<Column> columns(const Points& points, double from, double to, double width,
                                std::span<const Gap> gaps = {});

private:
    void clear(qint64 bucket);

    double width_ = 0;
    double front_ = 0;  // the oldest point's time, when last asked
    // Buckets from coveredFrom_ up to coveredTo_ (not included) are worked out: their columns,
    // in order, the empty ones left out. A column's bucket is its time's.
    qint64 coveredFrom_ = 0, coveredTo_ = 0;
    std::vector<Column> done_;
};

// The lines that draw `columns` in `area`, times `from`…`to` across and values `lo`…`hi` up:
// per column the line in, down to the lowest, up to the highest, and out. A new line starts
// at each column not joined to the one before; a line of one point is a reading alone
// between two gaps.
std::vector<QPolygonF> columnsLines(std::span<const Column> columns, const QRectF& area,
                                    double from, double to, double lo, double hi);

}  // namespace ondalis
