#include "columns.h"

#include <algorithm>
#include <cmath>

namespace ondalis {

namespace {

qint64 bucketOf(double time, double width) {
    return qint64(std::floor(time / width));
}

template <class Points>
Column alone(const Points& points, std::size_t i) {
    const double y = yOf(points, i);
    return Column{xOf(points, i), y, y, y, y};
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
template <class Points>
void appendColumns(const Points& points, std::size_t i, std::size_t end, double width,
                   std::span<const Gap> gaps, std::vector<Column>& out) {
    if (i == end) return;
    GapWalk walk(gaps, xOf(points, i == 0 ? i : i - 1));
    while (i != end) {
        const double x = xOf(points, i);
        const qint64 bucket = bucketOf(x, width);
        Column c = alone(points, i);
        if (i != 0) c.joined = !walk.between(xOf(points, i - 1), x);
        int n = 1;
        for (++i; i != end && bucketOf(xOf(points, i), width) == bucket; ++i, ++n) {
            const double y = yOf(points, i);
            c.last = y;
            c.lo = std::min(c.lo, y);
            c.hi = std::max(c.hi, y);
        }
        if (n > 1) c.time = (double(bucket) + 0.5) * width;
        out.push_back(c);
    }
}

// The first point past the view, alone, for the line out of it.
template <class Points>
Column lineOut(const Points& points, std::size_t end, std::span<const Gap> gaps) {
    Column c = alone(points, end);
    if (end != 0) c.joined = !gapBetween(gaps, xOf(points, end - 1), xOf(points, end));
    return c;
}

// The first of `from`…`end` for which `past` holds, all after it holding too.
template <class Past>
std::size_t firstWhere(std::size_t from, std::size_t end, Past past) {
    while (from < end) {
        const std::size_t mid = from + (end - from) / 2;
        if (past(mid))
            end = mid;
        else
            from = mid + 1;
    }
    return from;
}

// The first point from `from` on, and the first past `to`.
template <class Points>
std::size_t firstFrom(const Points& points, double from) {
    return firstWhere(0, pointCount(points),
                      [&](std::size_t i) { return !(xOf(points, i) < from); });
}
template <class Points>
std::size_t firstPast(const Points& points, double to) {
    return firstWhere(0, pointCount(points), [&](std::size_t i) { return to < xOf(points, i); });
}

// The first point in bucket `bucket` or a later one, within `from`…`end`.
template <class Points>
std::size_t firstInBucket(const Points& points, std::size_t from, std::size_t end, qint64 bucket,
                          double width) {
    return firstWhere(from, end,
                      [&](std::size_t i) { return bucketOf(xOf(points, i), width) >= bucket; });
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

template <class Points>
std::vector<Column> reduceToColumns(const Points& points, double from, double to, double width,
                                    std::span<const Gap> gaps) {
    std::vector<Column> out;
    const std::size_t n = pointCount(points);
    if (n == 0 || !(width > 0) || to < from) return out;
    const std::size_t first = firstFrom(points, from), end = firstPast(points, to);
    if (first != 0) out.push_back(alone(points, first - 1));  // the line into the view
    appendColumns(points, first, end, width, gaps, out);
    if (end != n) out.push_back(lineOut(points, end, gaps));
    return out;
}

void ColumnCache::clear(qint64 bucket) {
    done_.clear();
    coveredFrom_ = coveredTo_ = bucket;
}

template <class Points>
std::vector<Column> ColumnCache::columns(const Points& points, double from, double to, double width,
                                         std::span<const Gap> gaps) {
    std::vector<Column> out;
    const std::size_t n = pointCount(points);
    if (n == 0 || !(width > 0) || to < from) return out;
    const std::size_t first = firstFrom(points, from), end = firstPast(points, to);
    if (first != 0) out.push_back(alone(points, first - 1));

    // The view's first bucket may hold points left of the view: worked out at every frame, as
    // is every bucket from the one the newest point is in, which more points may still reach.
    const qint64 head = bucketOf(from, width);
    const qint64 limit = std::min(bucketOf(xOf(points, n - 1), width), bucketOf(to, width));
    // The oldest points forgotten up into what is kept: those columns have lost points.
    const double oldest = xOf(points, 0);
    const bool forgotten = !done_.empty() && oldest != front_ &&
                           bucketOf(oldest, width) >= bucketOf(done_.front().time, width_);
    front_ = oldest;
    if (width != width_ || forgotten || coveredFrom_ > head + 1 || coveredTo_ > limit ||
        coveredTo_ < head + 1) {
        width_ = width;
        clear(head + 1);
    }
    const auto gone = std::find_if(done_.begin(), done_.end(),
                                   [&](const Column& c) { return bucketOf(c.time, width) > head; });
    done_.erase(done_.begin(), gone);
    coveredFrom_ = head + 1;

    const std::size_t headEnd = firstInBucket(points, first, end, head + 1, width);
    appendColumns(points, first, headEnd, width, gaps, out);
    if (limit > coveredTo_) {
        const std::size_t a = firstInBucket(points, headEnd, end, coveredTo_, width);
        appendColumns(points, a, firstInBucket(points, a, end, limit, width), width, gaps, done_);
        coveredTo_ = limit;
    }
    // The newest bucket's column and the line out come after: room for them too, so a frame
    // allocates once rather than each time the columns outgrow it.
    out.reserve(out.size() + done_.size() + 4);
    out.insert(out.end(), done_.begin(), done_.end());
    appendColumns(points,
                  firstInBucket(points, headEnd, end, std::max(coveredTo_, head + 1), width), end,
                  width, gaps, out);
    if (end != n) out.push_back(lineOut(points, end, gaps));
    return out;
}

// A record's curves, and the plain lists they are compared with.
template std::vector<Column> reduceToColumns(const Curve&, double, double, double,
                                             std::span<const Gap>);
template std::vector<Column> reduceToColumns(const QList<QPointF>&, double, double, double,
                                             std::span<const Gap>);
template std::vector<Column> ColumnCache::columns(const Curve&, double, double, double,
                                                  std::span<const Gap>);
template std::vector<Column> ColumnCache::columns(const QList<QPointF>&, double, double, double,
                                                  std::span<const Gap>);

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
