#pragma once

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <span>
#include <utility>
#include <vector>

namespace ondalis {

// What a curve does inside one pixel column: where it comes in and goes out, and its lowest
// and highest. Drawing these instead of every point draws the same picture at any rate.
struct Column {
    double time = 0.0;  // the point's own time when the column holds one, else the column's middle
    double first = 0.0, last = 0.0, lo = 0.0, hi = 0.0;
};

// How many seconds a pixel column spans when `from`…`to` lies across `pixels`. Rounded to the
// nanosecond: a following view's span comes out of a subtraction whose last bits change from
// frame to frame, and columns a hair wider would all have to be worked out again.
double columnWidth(double from, double to, double pixels);

// The columns of `points` (in time order) between `from` and `to`, `width` seconds each.
// Columns sit on multiples of `width` from time zero, so a view that scrolls by part of a
// column moves the picture without reshuffling which points share a column. The last point
// before `from` and the first after `to` come along, each alone, for the lines in and out.
std::vector<Column> reduceToColumns(const QList<QPointF>& points, double from, double to,
                                    double width);

// The columns of a curve that only grows at its end (a live view), kept between frames: a
// column that no new point can reach is worked out once, not at every frame. Gives what
// reduceToColumns gives for the same arguments.
class ColumnCache {
public:
    std::vector<Column> columns(const QList<QPointF>& points, double from, double to, double width);

private:
    void clear(qint64 bucket);

    double width_ = 0;
    double front_ = 0;  // the oldest point's time, when last asked
    // Buckets from coveredFrom_ up to coveredTo_ (not included) are worked out: their columns,
    // in order, the empty ones left out.
    qint64 coveredFrom_ = 0, coveredTo_ = 0;
    std::vector<std::pair<qint64, Column>> done_;
};

// The line that draws `columns` in `area`, times `from`…`to` across and values `lo`…`hi` up:
// per column the line in, down to the lowest, up to the highest, and out.
QPolygonF columnsLine(std::span<const Column> columns, const QRectF& area, double from, double to,
                      double lo, double hi);

}  // namespace ondalis
