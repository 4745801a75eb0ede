#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <functional>
#include <vector>

#include "timing/dx_timer.h"
#include "timing/ms_clock.h"

namespace ondalis::test {

// Every tick of a tick source: its place on the tick grid and LagCount, plus whatever `look`
// records then (connected after the handlers already wired, so it sees the tick's effect).
struct TickLog {
    std::vector<qint64> at;     // grid place, ms of the tick source's clock
    std::vector<qint64> ranAt;  // when the tick actually ran, same clock
    std::vector<int> lag;

    explicit TickLog(TDXTimer& timer, std::function<void()> look = {}) {
        QObject::connect(&timer, &TDXTimer::OnTimer, [this, &timer, look](int lagCount) {
            at.push_back(timer.tickTime());
            ranAt.push_back(nowMs());
            lag.push_back(lagCount);
            if (look) look();
        });
    }

    // Ticks i and j lie at least (j - i) whole intervals apart on the grid, however many of
    // them one wake-up of the thread ran, and none ran before its place came.
    void expectIntervalsKept(int interval) const {
        for (std::size_t i = 0; i < at.size(); ++i) ASSERT_GE(ranAt[i], at[i]) << "tick " << i;
        for (std::size_t i = 0; i < at.size(); ++i)
            for (std::size_t j = i + 1; j < at.size(); ++j)
                ASSERT_GE(at[j] - at[i], qint64(j - i) * interval) << "ticks " << i << " and " << j;
    }
};

}  // namespace ondalis::test
