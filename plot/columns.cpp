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

// Walks the gaps along points taken in time order.
class GapWalk {
public:
    GapWalk(std::span<const Gap> gaps, double from)
        : gaps_(gaps),
          next_(std::size_t(std::lower_bound(gaps.begin(), gaps.end(), from,
                                             [](const Gap& g, double t) { return g.from < t; }) -
                            gaps.begin())) {}
    // Whether a gap lies between `a` and `b`; `a` no earlier than at the call before.
    bool between(double a, double b) {
        while (next_ < gaps_.size() && gaps_[next_].from < a) ++next_;
        return next_ < gaps_.size() && gaps_[next_].to <= b;
    }

private:
    std::span<const Gap> gaps_;
    std::size_t next_;
};

// One column per pixel bucket that the points from `i` to `end` fall in, each told whether a
// gap lies between it and the point before `i` or the column before.
void appendColumns(const Points& points, It i, It end, double width, std::span<const Gap> gaps,
                   std::vector<Column>& out) {
    if (i == end) return;
    GapWalk walk(gaps, i == points.cbegin() ? i->x() : std::prev(i)->x());
    while (i != end) {
        const qint64 bucket = bucketOf(i->x(), width);
        Column c = alone(*i);
        if (i != points.cbegin()) c.joined = !walk.between(std::prev(i)->x(), i->x());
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

// The first point past the view, alone, for the line out of it.
Column lineOut(const Points& points, It end, std::span<const Gap> gaps) {
    Column c = alone(*end);
    if (end != points.cbegin()) c.joined = !gapBetween(gaps, std::prev(end)->x(), end->x());
    return c;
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

bool gapBetween(std::span<const Gap> gaps, double a, double b) {
    const auto g = std::lower_bound(gaps.begin(), gaps.end(), a,
                                    [](const Gap& g, double t) { return g.from < t; });
    return g != gaps.end() && g->to <= b;
}

double columnWidth(double from, double to, double pixels) {
    return std::round((to - from) * 1e9) / 1e9 / std::max(1.0, pixels);
}

std::vector<Column> reduceToColumns(const QList<QPointF>& points, double from, double to,
                                    double width, std::span<const Gap> gaps) {
    std::vector<Column> out;
    if (points.isEmpty() || !(width > 0) || to < from) return out;
    const It first = firstFrom(points, from), end = firstPast(points, to);
    if (first != points.cbegin())
        out.push_back(alone(*std::prev(first)));  // the line into the view
    appendColumns(points, first, end, width, gaps, out);
    if (end != points.cend()) out.push_back(lineOut(points, end, gaps));
    return out;
}

void ColumnCache::clear(qint64 bucket) {
    done_.clear();
    coveredFrom_ = coveredTo_ = bucket;
}

std::vector<Column> ColumnCache::columns(const QList<QPointF>& points, double from, double to,
                                         double width, std::span<const Gap> gaps) {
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
    appendColumns(points, first, headEnd, width, gaps, out);
    if (limit > coveredTo_) {
        std::vector<Column> fresh;
        const It a = firstInBucket(headEnd, end, coveredTo_, width);
        appendColumns(points, a, firstInBucket(a, end, limit, width), width, gaps, fresh);
        for (const Column& c : fresh) done_.emplace_back(bucketOf(c.time, width), c);
        coveredTo_ = limit;
    }
    for (const auto& d : done_) out.push_back(d.second);
    appendColumns(points, firstInBucket(headEnd, end, std::max(coveredTo_, head + 1), width), end,
                  width, gaps, out);
    if (end != points.cend()) out.push_back(lineOut(points, end, gaps));
    return out;
}

std::vector<QPolygonF> columnsLines(std::span<const Column> columns, const QRectF& area,
                                    double from, double to, double lo, double hi) {
    const double sx = area.width() / (to - from), sy = area.height() / (hi - lo);
    const auto y = [&](double v) { return area.bottom() - (v - lo) * sy; };
    std::vector<QPolygonF> lines;
    for (const Column& c : columns) {
        if (lines.empty())
            lines.emplace_back().reserve(4 * qsizetype(columns.size()));
        else if (!c.joined)
            lines.emplace_back();
        QPolygonF& line = lines.back();
        const double x = area.left() + (c.time - from) * sx;
        line << QPointF(x, y(c.first));
        if (c.lo != c.hi) line << QPointF(x, y(c.lo)) << QPointF(x, y(c.hi));
        if (c.last != c.first || c.lo != c.hi) line << QPointF(x, y(c.last));
    }
    return lines;
}

}  // namespace ondalis
