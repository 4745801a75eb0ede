#include "columns.h"

#include <algorithm>
#include <cmath>

namespace ondalis {

std::vector<Column> reduceToColumns(const QList<QPointF>& points, double from, double to,
                                    double width) {
    std::vector<Column> out;
    if (points.isEmpty() || !(width > 0) || to < from) return out;
    const auto byTime = [](const QPointF& p, double t) { return p.x() < t; };
    auto i = std::lower_bound(points.cbegin(), points.cend(), from, byTime);
    if (i != points.cbegin()) --i;  // the line into the view
    const auto alone = [](const QPointF& p) { return Column{p.x(), p.y(), p.y(), p.y(), p.y()}; };
    if (i->x() < from) out.push_back(alone(*i++));
    while (i != points.cend() && i->x() <= to) {
        const double bucket = std::floor(i->x() / width);
        Column c = alone(*i);
        int n = 1;
        for (++i; i != points.cend() && i->x() <= to && std::floor(i->x() / width) == bucket;
             ++i, ++n) {
            c.last = i->y();
            c.lo = std::min(c.lo, i->y());
            c.hi = std::max(c.hi, i->y());
        }
        if (n > 1) c.time = (bucket + 0.5) * width;
        out.push_back(c);
    }
    if (i != points.cend()) out.push_back(alone(*i));  // the line out of the view
    return out;
}

QPolygonF columnsLine(const std::vector<Column>& columns, const QRectF& area, double from,
                      double to, double lo, double hi) {
    const double sx = area.width() / (to - from), sy = area.height() / (hi - lo);
    const auto y = [&](double v) { return area.bottom() - (v - lo) * sy; };
    QPolygonF line;
    line.reserve(4 * qsizetype(columns.size()));
    for (const Column& c : columns) {
        const double x = area.left() + (c.time - from) * sx;
        line << QPointF(x, y(c.first));
        if (c.lo != c.hi) line << QPointF(x, y(c.lo)) << QPointF(x, y(c.hi));
        if (c.last != c.first || c.lo != c.hi) line << QPointF(x, y(c.last));
    }
    return line;
}

}  // namespace ondalis
