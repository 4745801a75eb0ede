#pragma once

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <vector>

namespace ondalis {

// What a curve does inside one pixel column: where it comes in and goes out, and its lowest
// and highest. Drawing these instead of every point draws the same picture at any rate.
struct Column {
    double time = 0.0;  // the point's own time when the column holds one, else the column's middle
    double first = 0.0, last = 0.0, lo = 0.0, hi = 0.0;
};

// The columns of `points` (in time order) between `from` and `to`, `width` seconds each.
// Columns sit on multiples of `width` from time zero, so a view that scrolls by part of a
// column moves the picture without reshuffling which points share a column. The last point
// before `from` and the first after `to` come along, each alone, for the lines in and out.
std::vector<Column> reduceToColumns(const QList<QPointF>& points, double from, double to,
                                    double width);

// The line that draws `columns` in `area`, times `from`…`to` across and values `lo`…`hi` up:
// per column the line in, down to the lowest, up to the highest, and out.
QPolygonF columnsLine(const std::vector<Column>& columns, const QRectF& area, double from,
                      double to, double lo, double hi);

}  // namespace ondalis
