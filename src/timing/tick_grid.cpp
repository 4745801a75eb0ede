/*
 * Turns elapsed time into grid places, counting the dropped ones as run too, so none comes later.
 */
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
        last_ = now;
        return {Tick{now}};
    }
    // Only the newest catchUp places are run.
    const std::int64_t run = std::min<std::int64_t>(intervals, catchUp_);
    std::vector<Tick> ticks;
    ticks.reserve(static_cast<std::size_t>(run));
    // With last_ 100, interval_ 2 and now 111, five intervals have passed; a catchUp_ of 3 gives
    // 106, 108 and 110, and the odd millisecond counts towards the next tick.
    const std::int64_t first = intervals - run + 1;
    for (std::int64_t k = first; k <= intervals; ++k) ticks.push_back({last_ + k * interval_});
    last_ += intervals * interval_;
    return ticks;
}

}  // namespace ondalis
