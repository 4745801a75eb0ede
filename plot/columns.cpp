#include "columns.h"

#include <algorithm>
#include <cmath>

namespace ondalis {

namespace {

using Points = QList<QPointF>;
using It = Points::const_iterator;

qint64 bucketOf(double time, double width) {
    return qint64(std::floor(time / width));
}

Column alone(const QPointF& p) {
    return Column{p.x(), p.y(), p.y(), p.y(), p.y()};
}

// One column per pixel bucket that the points from `i` to `end` fall in.
void appendColumns(It i, It end, double width, std::vector<Column>& out) {
    while (i != end) {
        const qint64 bucket = bucketOf(i->x(), width);
        Column c = alone(*i);
        int n = 1;
        for (++i; i != end && bucketOf(i->x(), width) == bucket; ++i, ++n) {
            c.last = i->y();
            c.lo = std::min(c.lo, i->y());
            c.hi = std::max(c.hi, i->y());
        }
        if (n > 1) c.time = (double(bucket) + 0.5) * width;
        out.push_back(c);
    }
}

// The first point from `from` on, and the first past `to`.
It firstFrom(const Points& points, double from) {
    return std::lower_bound(points.cbegin(), points.cend(), from,
                            [](const QPointF& p, double t) { return p.x() < t; });
}
It firstPast(const Points& points, double to) {
    return std::upper_bound(points.cbegin(), points.cend(), to,
                            [](double t, const QPointF& p) { return t < p.x(); });
}

// The first point in bucket `bucket` or a later one, within `from`…`end`.
It firstInBucket(It from, It end, qint64 bucket, double width) {
    return std::partition_point(from, end,
                                [&](const QPointF& p) { return bucketOf(p.x(), width) < bucket; });
}

}  // namespace

double columnWidth(double from, double to, double pixels) {
    return std::round((to - from) * 1e9) / 1e9 / std::max(1.0, pixels);
}

std::vector<Column> reduceToColumns(const QList<QPointF>& points, double from, double to,
                                    double width) {
    std::vector<Column> out;
    if (points.isEmpty() || !(width > 0) || to < from) return out;
    const It first = firstFrom(points, from), end = firstPast(points, to);
    if (first != points.cbegin())
        out.push_back(alone(*std::prev(first)));  // the line into the view
    appendColumns(first, end, width, out);
    if (end != points.cend()) out.push_back(alone(*end));  // the line out of the view
    return out;
}

void ColumnCache::clear(qint64 bucket) {
    done_.clear();
    coveredFrom_ = coveredTo_ = bucket;
}

std::vector<Column> ColumnCache::columns(const QList<QPointF>& points, double from, double to,
                                         double width) {
    std::vector<Column> out;
    if (points.isEmpty() || !(width > 0) || to < from) return out;
    const It first = firstFrom(points, from), end = firstPast(points, to);
    if (first != points.cbegin()) out.push_back(alone(*std::prev(first)));

    // The view's first bucket may hold points left of the view: worked out at every frame, as
    // is every bucket from the one the newest point is in, which more points may still reach.
    const qint64 head = bucketOf(from, width);
    const qint64 limit = std::min(bucketOf(points.back().x(), width), bucketOf(to, width));
    // The oldest points forgotten up into what is kept: those columns have lost points.
    const bool forgotten = !done_.empty() && points.front().x() != front_ &&
                           bucketOf(points.front().x(), width) >= done_.front().first;
    front_ = points.front().x();
    if (width != width_ || forgotten || coveredFrom_ > head + 1 || coveredTo_ > limit ||
        coveredTo_ < head + 1) {
        width_ = width;
        clear(head + 1);
    }
    const auto gone =
        std::find_if(done_.begin(), done_.end(), [&](const auto& d) { return d.first > head; });
    done_.erase(done_.begin(), gone);
    coveredFrom_ = head + 1;

    const It headEnd = firstInBucket(first, end, head + 1, width);
    appendColumns(first, headEnd, width, out);
    if (limit > coveredTo_) {
        std::vector<Column> fresh;
        const It a = firstInBucket(headEnd, end, coveredTo_, width);
        appendColumns(a, firstInBucket(a, end, limit, width), width, fresh);
        for (const Column& c : fresh) done_.emplace_back(bucketOf(c.time, width), c);
        coveredTo_ = limit;
    }
    for (const auto& d : done_) out.push_back(d.second);
    appendColumns(firstInBucket(headEnd, end, std::max(coveredTo_, head + 1), width), end, width,
                  out);
    if (end != points.cend()) out.push_back(alone(*end));
    return out;
}

QPolygonF columnsLine(std::span<const Column> columns, const QRectF& area, double from, double to,
                      double lo, double hi) {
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
