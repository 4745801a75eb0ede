#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <vector>

#include "timing/display_clock.h"
#include "timing/dx_timer.h"
#include "timing/ms_clock.h"

namespace ondalis::test {

// Every tick of a tick source: when it ran, plus whatever `look` records then (connected after
// the handlers already wired, so it sees the tick's effect).
struct TickLog {
    std::vector<qint64> ranAt;  // ms of the millisecond clock
    // The log's length after each wake-up of the thread on the beat (see countRounds).
    std::vector<std::size_t> afterRound;

    explicit TickLog(TDXTimer& timer, std::function<void()> look = {}) : timer_(timer) {
        QObject::connect(&timer, &TDXTimer::OnTimer, [this, look] {
            ranAt.push_back(nowMs());
            if (look) look();
        });
    }

    // Notes where each round ends: the source runs a round of ticks on each ring of the
    // beat's descriptor, before anyone connected later hears of the ring.
    void countRounds(DisplayClock& clock) {
        auto* beat = clock.findChild<QSocketNotifier*>();
        ASSERT_NE(beat, nullptr);
        QObject::connect(beat, &QSocketNotifier::activated, &timer_,
                         [this] { afterRound.push_back(ranAt.size()); });
    }
    // How many ticks ran in the first round that ran any after the first n.
    std::size_t firstRoundAfter(std::size_t n) const {
        for (std::size_t length : afterRound)
            if (length > n) return length - n;
        return 0;
    }

    // From tick `first` on, the ticks kept the pace of one an interval counted from `fromMs`,
    // however many of them one wake-up of the thread ran: tick first + k ran no earlier than
    // fromMs + k intervals. Time the source could not tick in (asleep, held by a modal box) is
    // not made up for after it.
    void expectPaceFrom(qint64 fromMs, int interval, std::size_t first = 0) const {
        for (std::size_t k = first; k < ranAt.size(); ++k)
            ASSERT_GE(ranAt[k], fromMs + qint64(k - first) * interval) << "tick " << k;
    }

private:
    TDXTimer& timer_;
};

}  // namespace ondalis::test
