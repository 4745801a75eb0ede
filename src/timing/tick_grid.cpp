#include "timing/tick_grid.h"

#include <algorithm>

namespace ondalis {

TickGrid::TickGrid(int interval, int catchUp)
    : interval_(std::max(1, interval)), catchUp_(std::max(1, catchUp)) {}

void TickGrid::setInterval(int ms) {
    interval_ = std::max(1, ms);
}

void TickGrid::setCatchUp(int ticks) {
    catchUp_ = std::max(1, ticks);
}

std::vector<TickGrid::Tick> TickGrid::due(std::int64_t now) {
    const std::int64_t intervals = (now - last_) / interval_;
    if (intervals < 1) return {};
    if (paused_) {
        paused_ = false;
        const Tick t{now, static_cast<int>(intervals)};
        last_ = now;
        return {t};
    }
    // Only the newest catchUp places are run; the first of them reports the dropped ones in
    // its lag.
    const std::int64_t run = std::min<std::int64_t>(intervals, catchUp_);
    std::vector<Tick> ticks;
    ticks.reserve(static_cast<std::size_t>(run));
    const std::int64_t first = intervals - run + 1;
    ticks.push_back({last_ + first * interval_, static_cast<int>(first)});
    for (std::int64_t k = first + 1; k <= intervals; ++k)
        ticks.push_back({last_ + k * interval_, 1});
    last_ += intervals * interval_;
    return ticks;
}

}  // namespace ondalis
