#include "timing/tick_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ondalis {
namespace {

using Tick = TickGrid::Tick;

// Bytes arriving on the line and the moments the thread wakes; each wake runs the ticks that
// fell due, and each of those takes the oldest waiting byte, if any.
struct Arrival {
    std::int64_t at;
    int bytes;
};
struct Taken {
    std::int64_t tick;  // the grid place of the tick that took it
    int byte;           // the byte's number in arrival order
    bool operator==(const Taken&) const = default;
};
struct Wake {
    std::int64_t at;
    bool pausedBefore = false;  // a modal box was open since the previous wake
};

struct Outcome {
    std::vector<Taken> taken;
    std::vector<std::vector<Tick>> rounds;
};

Outcome simulate(const std::vector<Arrival>& arrivals, const std::vector<Wake>& wakes,
                 int catchUp = 8) {
    TickGrid grid(2, catchUp);
    grid.start(0);
    Outcome run;
    int arrived = 0, next = 0;
    std::size_t a = 0;
    for (const Wake& w : wakes) {
        for (; a < arrivals.size() && arrivals[a].at <= w.at; ++a) arrived += arrivals[a].bytes;
        if (w.pausedBefore) grid.pause();
        run.rounds.push_back(grid.due(w.at));
        for (const Tick& t : run.rounds.back())
            if (next < arrived) run.taken.push_back({t.at, next++});
    }
    return run;
}

std::vector<Taken> everyTwoMs(std::int64_t firstTick, int firstByte, int count) {
    std::vector<Taken> v;
    for (int i = 0; i < count; ++i) v.push_back({firstTick + 2 * i, firstByte + i});
    return v;
}

std::vector<Taken> operator+(std::vector<Taken> a, const std::vector<Taken>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The thread waking every `step` ms from `from` to `to`.
std::vector<Wake> wakesEvery(std::int64_t step, std::int64_t from, std::int64_t to) {
    std::vector<Wake> w;
    for (std::int64_t t = from; t <= to; t += step) w.push_back({t});
    return w;
}

// One simulated run: what arrives, when the thread wakes, which tick takes which byte and,
// where a case gives them, how many ticks each round ran.
struct GridCase {
    const char* what;
    std::vector<Arrival> arrivals;
    std::vector<Wake> wakes;
    std::vector<Taken> taken;
    std::vector<std::size_t> roundSizes = {};
};

TEST(TickGrid, BytesInBurstsAndGapsAreTakenOnePerTickOfTheGrid) {
    const GridCase rows[] = {
        {"a burst is worked off at one byte per 2 ms, wakes every 16 ms",
         {{1, 20}},
         {{16}, {32}, {48}, {64}},
         everyTwoMs(2, 0, 20)},
        {"the same burst with the thread waking every 4 ms takes the same ticks",
         {{1, 20}},
         wakesEvery(4, 4, 64),
         everyTwoMs(2, 0, 20)},
        {"a late wake runs only the newest 8 ticks; the time before them is not caught up",
         {{1, 20}},
         {{23}, {39}, {55}},
         everyTwoMs(8, 0, 8) + everyTwoMs(24, 8, 8) + everyTwoMs(40, 16, 4)},
        {"bytes trickling in are taken by the first ticks due after them",
         {{3, 1}, {7, 1}, {11, 1}, {20, 1}},
         {{16}, {32}},
         {{2, 0}, {4, 1}, {6, 2}, {18, 3}}},
        {"after a silence the waiting frame is taken at once, on the ticks that fell due",
         {{100, 5}},
         {{16}, {101}, {116}},
         everyTwoMs(86, 0, 5)},
        {"a modal box is not caught up: one tick when it closes, then the grid carries on",
         {{1, 30}},
         {{16}, {300, true}, {316}},
         everyTwoMs(2, 0, 8) + std::vector<Taken>{{300, 8}} + everyTwoMs(302, 9, 8)},
        {"a wake before the next place on the grid runs nothing",
         {{0, 3}},
         {{1}, {2}, {3}, {4}},
         {{2, 0}, {4, 1}}},
    };
    for (const auto& r : rows) {
        const Outcome run = simulate(r.arrivals, r.wakes);
        EXPECT_EQ(run.taken, r.taken) << r.what;
        std::int64_t previous = 0;
        for (const auto& round : run.rounds) {
            EXPECT_LE(round.size(), 8u) << r.what;
            for (const Tick& t : round) {
                EXPECT_GE(t.at - previous, 2) << r.what << ": two ticks within 2 ms of the grid";
                previous = t.at;
            }
        }
    }
}

// The panel's own beat: the thread wakes every 55 ms and a round runs up to 28 ticks, one
// beat's worth, so a backlog is worked off at the full byte per 2 ms.
TEST(TickGrid, OnTheFiftyFiveMillisecondBeatBytesAreTakenOnePerTickAndStallsAreNotCaughtUp) {
    const GridCase rows[] = {
        {"a backlog is taken at one byte per 2 ms, 27 or 28 ticks a beat",
         {{0, 100}},
         wakesEvery(55, 55, 220),
         everyTwoMs(2, 0, 100),
         {27, 28, 27, 28}},
        {"a frame arriving between beats is taken on the next beat, on the ticks that fell due",
         {{60, 5}},
         wakesEvery(55, 55, 165),
         everyTwoMs(56, 0, 5),
         {27, 28, 27}},
        {"a beat late by 20 ms runs only the newest 28 ticks; the rest is not caught up",
         {{0, 100}},
         {{55}, {130}, {165}},
         everyTwoMs(2, 0, 27) + everyTwoMs(76, 27, 28) + everyTwoMs(132, 55, 17),
         {27, 28, 17}},
        {"a modal box is not caught up: one tick when it closes, then a beat's worth again",
         {{0, 100}},
         {{55}, {500, true}, {555}},
         everyTwoMs(2, 0, 27) + std::vector<Taken>{{500, 27}} + everyTwoMs(502, 28, 27),
         {27, 1, 27}},
    };
    for (const auto& r : rows) {
        const Outcome run = simulate(r.arrivals, r.wakes, 28);
        EXPECT_EQ(run.taken, r.taken) << r.what;
        std::vector<std::size_t> sizes;
        for (const auto& round : run.rounds) sizes.push_back(round.size());
        EXPECT_EQ(sizes, r.roundSizes) << r.what;
    }
}

}  // namespace
}  // namespace ondalis
