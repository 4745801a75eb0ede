#include "steps/step_response.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ondalis {

namespace {

using Iter = std::span<const Sample>::iterator;

Iter firstAtOrAfter(std::span<const Sample> samples, double t) {
    return std::lower_bound(samples.begin(), samples.end(), t,
                            [](const Sample& s, double time) { return s.t < time; });
}

// The mean of the readings in the last fifth of [from, to) of `part` (all inside [from, to)),
// or its last reading when none falls there.
double lastFifthMean(std::span<const Sample> part, double from, double to) {
    const auto first = firstAtOrAfter(part, to - (to - from) / 5);
    if (first == part.end()) return part.back().y;
    double sum = 0;
    for (auto s = first; s != part.end(); ++s) sum += s->y;
    return sum / double(part.end() - first);
}

// Where the line from `a` to `b` reaches `level`; `a` and `b` lie on either side of it (or `b`
// on it).
double crossing(const Sample& a, const Sample& b, double level) {
    if (b.y == a.y) return b.t;
    return a.t + (level - a.y) / (b.y - a.y) * (b.t - a.t);
}

// The first reading at or past `fraction` of the way from `from` on (never the first point),
// and the time the line into it crosses `fraction`. `way` is a value's fraction of the way
// from the step's start to its end: in it the line rises, whichever way the reading goes.
template <typename Way>
std::optional<std::pair<std::size_t, double>> reach(const std::vector<Sample>& points,
                                                    std::size_t from, double fraction, Way way) {
    for (std::size_t i = std::max<std::size_t>(from, 1); i < points.size(); ++i) {
        if (way(points[i].y) < fraction) continue;
        const Sample a{points[i - 1].t, way(points[i - 1].y)}, b{points[i].t, way(points[i].y)};
        return std::pair{i, crossing(a, b, fraction)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<StepFigures> stepResponse(std::span<const Sample> samples, double start,
                                        double change, double end) {
    const auto first = firstAtOrAfter(samples, start);
    const auto at = std::max(first, firstAtOrAfter(samples, change));
    const auto last = std::max(at, firstAtOrAfter(samples, end));
    const std::span<const Sample> before(first, at), after(at, last);
    if (before.empty() || after.empty()) return std::nullopt;

    StepFigures f;
    f.from = lastFifthMean(before, start, change);
    f.to = lastFifthMean(after, change, end);
    f.count = int(after.size());
    const double step = f.to - f.from;
    if (step == 0) return f;
    const auto way = [&](double y) { return (y - f.from) / step; };

    // Nothing answers a change before it is made: the lines start at the change, from the
    // value before it, so that no crossing falls earlier.
    std::vector<Sample> points{{change, f.from}};
    points.insert(points.end(), after.begin(), after.end());

    if (const auto low = reach(points, 1, 0.1, way))
        if (const auto high = reach(points, low->first, 0.9, way))
            f.rise = high->second - low->second;

    double furthest = 0;
    for (const Sample& s : after) furthest = std::max(furthest, way(s.y) - 1);
    f.overshoot = furthest * 100;

    // Settled where the line from the last point outside the band crosses back into it (the
    // first point, at `from`, is always outside).
    constexpr double kBand = 0.02;
    const auto outside = [&](const Sample& s) { return std::abs(way(s.y) - 1) > kBand; };
    const auto lastOut = std::find_if(points.rbegin(), points.rend(), outside);
    if (lastOut != points.rbegin()) {
        const Sample& out = *lastOut;
        const Sample& in = *std::prev(lastOut);
        const double edge = way(out.y) > 1 ? 1 + kBand : 1 - kBand;
        f.settle = crossing({out.t, way(out.y)}, {in.t, way(in.y)}, edge) - change;
    }
    return f;
}

}  // namespace ondalis
