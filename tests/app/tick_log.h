#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <chrono>
#include <functional>
#include <vector>

#include "app/dx_timer.h"

namespace ondalis::test {

// Every tick of a tick source: its time and LagCount, plus whatever `look` records then
// (connected after the handlers already wired, so it sees the tick's effect).
struct TickLog {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> at;
    std::vector<int> lag;

    explicit TickLog(TDXTimer& timer, std::function<void()> look = {}) {
        QObject::connect(&timer, &TDXTimer::OnTimer, [this, look](int lagCount) {
            at.push_back(Clock::now());
            lag.push_back(lagCount);
            if (look) look();
        });
    }

    // Whole intervals of a millisecond clock between ticks i and j put them more than
    // (j - i) × interval - 1 ms apart in real time; a little more allowance for the delay
    // between a tick and its log entry.
    void expectIntervalsKept(int interval) const {
        for (std::size_t i = 0; i < at.size(); ++i)
            for (std::size_t j = i + 1; j < at.size(); ++j) {
                const double ms = std::chrono::duration<double, std::milli>(at[j] - at[i]).count();
                ASSERT_GT(ms, double(j - i) * interval - 1.5) << "ticks " << i << " and " << j;
            }
    }
};

}  // namespace ondalis::test
