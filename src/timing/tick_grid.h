#pragma once

#include <cstdint>
#include <vector>

namespace ondalis {

// The receive cycle's ticks on a logical grid of `interval` ms of the millisecond clock. The
// thread need not wake for every tick: whenever it wakes it asks for the ticks that fell due
// since the last one and runs them in order, each taking at most one byte, so the cycle keeps
// its pace of one byte per interval however seldom the thread wakes. Never more than
// `catchUp` ticks come at once (one frame's worth); older ones are dropped, so a stall is
// never made up for with a rush. The clock is handed in, which keeps this free of real time.
class TickGrid {
public:
    struct Tick {
        std::int64_t at;  // the tick's place on the grid, ms
        bool operator==(const Tick&) const = default;
    };

    TickGrid(int interval, int catchUp);

    int interval() const { return interval_; }
    int catchUp() const { return catchUp_; }
    void setInterval(int ms);
    void setCatchUp(int ticks);

    // Counts as a tick at `now`: the first real one comes a whole interval later.
    void start(std::int64_t now) {
        last_ = now;
        paused_ = false;
    }
    // Nothing that falls due from here on is caught up (the thread is held by a modal window,
    // or there is nothing to tick): the next call of due() gives a single tick at its own
    // `now`, and the grid carries on from there.
    void pause() { paused_ = true; }

    // The ticks that fell due by `now`, oldest first; they count as run.
    std::vector<Tick> due(std::int64_t now);

    // The grid place of the last tick handed out (or of the start).
    std::int64_t last() const { return last_; }
    // When the next tick falls due, ignoring any pause.
    std::int64_t nextDue() const { return last_ + interval_; }

private:
    int interval_;
    int catchUp_;
    std::int64_t last_ = 0;
    bool paused_ = false;
};

}  // namespace ondalis
