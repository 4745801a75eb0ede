/*
 * Computes the next View from a gesture, working on a copy and keeping no state. While following,
 * the range comes from the newest time; a pause freezes it into from and to, which zoom and pan
 * then change.
 */
#include "view_model.h"

#include <algorithm>
#include <cmath>

namespace ondalis {

namespace {

constexpr double kNarrowest = 1e-3, kWidest = 86400;
constexpr double kZoomPerNotch = 1.25;

}  // namespace

TimeRange shownRange(const View& view, double edge) {
    if (view.paused) return {view.from, view.to};
    return {edge - view.window, edge};
}

View togglePause(View view, double edge) {
    if (view.paused) return home(view);
    // Read before paused is set, since shownRange then returns the stored from and to.
    const TimeRange r = shownRange(view, edge);
    view.paused = true;
    view.from = r.from;
    view.to = r.to;
    return view;
}

View home(View view) {
    view.paused = false;
    return view;
}

View zoom(View view, double at, double notches) {
    if (!view.paused) return view;
    const double span = view.to - view.from;
    const double wanted = std::clamp(span * std::pow(kZoomPerNotch, -notches), kNarrowest, kWidest);
    // For 0 to 30 with at = 10, one notch gives wanted 24 and share 1/3, so the range becomes 2 to
    // 26.
    const double share = span > 0 ? (at - view.from) / span : 0.5;
    view.from = at - share * wanted;
    view.to = view.from + wanted;
    return view;
}

View pan(View view, double seconds) {
    if (!view.paused) return view;
    view.from += seconds;
    view.to += seconds;
    return view;
}

View pointAt(View view, std::optional<double> time) {
    view.cursor = time;
    return view;
}

View clickAt(View view, double time, double tolerance) {
    if (view.reference && std::abs(*view.reference - time) <= tolerance)
        view.reference.reset();
    else
        view.reference = time;
    view.cursor = time;
    return view;
}

}  // namespace ondalis
