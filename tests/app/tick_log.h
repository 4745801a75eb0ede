#pragma once

#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <chrono>
#include <functional>
#include <vector>

#include "app/dx_timer.h"

namespace ondalis::test {

// Every tick of a tick source: its time and LagCount, plus whatever `look` records then
// (connected after the handlers already wired, so it sees the tick's effect).
struct TickLog {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> at;     // when the log saw the tick, after those handlers
    std::vector<Clock::time_point> began;  // when the alarm that ran the tick woke the thread
    std::vector<int> lag;

    explicit TickLog(TDXTimer& timer, std::function<void()> look = {}) {
        if (auto* alarm = timer.findChild<QSocketNotifier*>())
            alarm->installEventFilter(&alarmWatch_);
        else
            ADD_FAILURE() << "the tick source has no alarm to watch";
        // Through the watch, so the connection ends with the log.
        QObject::connect(&timer, &TDXTimer::OnTimer, &alarmWatch_, [this, look](int lagCount) {
            began.push_back(alarmWatch_.last);
            at.push_back(Clock::now());
            lag.push_back(lagCount);
            if (look) look();
        });
    }

    // Whole intervals of a millisecond clock between ticks i and j put them more than
    // (j - i) × interval - 1 ms apart in real time. Measured from the wake-up that began tick i
    // to the log entry of tick j, the span can only be longer than the ticks' own: a handler
    // held up by a busy machine or a read that waits for its byte cannot fail the check, two
    // ticks run back to back still do.
    void expectIntervalsKept(int interval) const {
        for (std::size_t i = 0; i < at.size(); ++i)
            for (std::size_t j = i + 1; j < at.size(); ++j) {
                const double ms =
                    std::chrono::duration<double, std::milli>(at[j] - began[i]).count();
                ASSERT_GT(ms, double(j - i) * interval - 1) << "ticks " << i << " and " << j;
            }
    }

private:
    // Sees the alarm's activation before the tick source handles it.
    struct AlarmWatch : QObject {
        Clock::time_point last;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::SockAct) last = Clock::now();
            return false;
        }
    } alarmWatch_;
};

}  // namespace ondalis::test
