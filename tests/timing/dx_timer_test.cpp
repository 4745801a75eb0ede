#include "timing/dx_timer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include "timing/ms_clock.h"
#include "timing/tick_log.h"

namespace ondalis {
namespace {

using test::TickLog;

// As the window answers it.
bool modalOpen() {
    return QApplication::activeModalWidget() != nullptr;
}

TEST(TDXTimer, TicksWholeIntervalsApart) {
    DisplayClock clock;
    for (int interval : {2, 5}) {
        TDXTimer timer(clock);
        timer.setModalOpen(modalOpen);
        timer.setInterval(interval);
        TickLog log(timer);
        const qint64 enabledAt = nowMs();
        timer.setEnabled(true);
        // A busy machine may run far fewer than one tick per interval: wait for ten.
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.ranAt.size() >= 10; }, 10000)) << interval;
        // Enabling counts as a tick: the first comes a whole interval later.
        log.expectPaceFrom(enabledAt + interval, interval);
    }
}

TEST(TDXTimer, DisabledOrSleepingItNeverTicks) {
    DisplayClock clock;
    const struct {
        bool enabled, sleeping, ticks;
    } rows[] = {
        {false, false, false}, {false, true, false}, {true, true, false}, {true, false, true}};
    for (const auto& r : rows) {
        TDXTimer timer(clock);
        timer.setModalOpen(modalOpen);
        TickLog log(timer);
        timer.setEnabled(r.enabled);
        timer.setSleeping(r.sleeping);
        // A tick that should come is waited for; 50 ms of none is enough to see a stray one.
        if (r.ticks) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !log.ranAt.empty(); }, 10000)) << "no tick";
        } else {
            QTest::qWait(50);
            EXPECT_TRUE(log.ranAt.empty()) << r.enabled << r.sleeping;
        }
        EXPECT_EQ(timer.enabled(), r.enabled);
    }
}

TEST(TDXTimer, WakingTicksAloneAndDoesNotCatchUpTheSleep) {
    DisplayClock clock;
    TDXTimer timer(clock);
    timer.setModalOpen(modalOpen);
    TickLog log(timer);
    log.countRounds(clock);
    const qint64 enabledAt = nowMs();
    timer.setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.ranAt.empty(); }, 10000));
    timer.setSleeping(true);
    const std::size_t before = log.ranAt.size();
    QTest::qWait(60);
    ASSERT_EQ(log.ranAt.size(), before) << "ticked while asleep";
    const qint64 wokeAt = nowMs();
    timer.setSleeping(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.ranAt.size() > before; }, 10000));
    EXPECT_EQ(log.firstRoundAfter(before), 1u) << "the sleep was caught up on waking";
    log.expectPaceFrom(enabledAt + 2, 2);
    log.expectPaceFrom(wokeAt, 2, before);
}

TEST(TDXTimer, NoTickWhileAModalWindowIsOpenAndFewWakeUps) {
    DisplayClock clock;
    TDXTimer timer(clock);
    timer.setModalOpen(modalOpen);
    TickLog log(timer);
    timer.setEnabled(true);
    // The beat's descriptor: each activation is one wake-up of the thread.
    auto* alarm = clock.findChild<QSocketNotifier*>();
    ASSERT_NE(alarm, nullptr);
    int wakeUps = 0;
    QObject::connect(alarm, &QSocketNotifier::activated, &timer, [&] { ++wakeUps; });
    std::size_t whileOpen = 0, atClose = 0;
    int wakeUpsWhileOpen = 0;
    QElapsedTimer open;
    qint64 openMs = 0;
    bool closed = false;
    QTimer::singleShot(20, [&] {
        QDialog dialog;
        QTimer::singleShot(10, [&] {
            whileOpen = log.ranAt.size();
            wakeUpsWhileOpen = wakeUps;
            open.start();
        });
        QTimer::singleShot(210, [&] {
            atClose = log.ranAt.size();
            wakeUpsWhileOpen = wakeUps - wakeUpsWhileOpen;
            openMs = open.elapsed();
            closed = true;
            dialog.accept();
        });
        dialog.exec();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    EXPECT_EQ(atClose, whileOpen);
    // About 200 ms, longer on a busy machine: at one look every 2 ms that would be 100 or
    // more; 10 in 200 ms leaves room for looks every 50 ms.
    EXPECT_LE(wakeUpsWhileOpen, openMs / 25 + 2)
        << "the tick source keeps waking while nothing can tick (" << openMs << " ms open)";
    const std::size_t after = log.ranAt.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.ranAt.size() > after; }, 10000))
        << "ticks resume once the window is closed";
}

TEST(TDXTimer, TheThreadWakesOncePerBeatAndRunsTheTicksThatFellDue) {
    DisplayClock clock;
    TDXTimer timer(clock);
    timer.setModalOpen(modalOpen);
    TickLog log(timer);
    auto* alarm = clock.findChild<QSocketNotifier*>();
    ASSERT_NE(alarm, nullptr);
    int wakeUps = 0;
    QObject::connect(alarm, &QSocketNotifier::activated, &timer, [&] { ++wakeUps; });
    const qint64 start = nowMs();
    timer.setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.ranAt.size() >= 60; }, 5000));
    const qint64 elapsed = nowMs() - start;
    // Every tick here counts as having taken a byte, yet the source comes back only on the
    // beat and runs the 2 ms ticks that fell due, not one wake-up per tick.
    EXPECT_LE(wakeUps, elapsed / timer.pace() + 3) << elapsed << " ms";
    EXPECT_GE(log.ranAt.size(), std::size_t(3 * wakeUps)) << "a wake-up per tick or so";
    log.expectPaceFrom(start + 2, 2);
}

// However the round that runs the tick began, and however late the thread comes back to it,
// the box's time is not caught up: the ticks the round had left when the box opened are
// dropped. The boxes come from the first round, from a later one, and from one that follows a
// round cut short.
TEST(TDXTimer, AModalBoxOpenedByATickStopsItsRoundAndIsNotCaughtUp) {
    DisplayClock clock;
    for (const std::size_t boxAt : {3u, 10u, 40u}) {
        TDXTimer timer(clock);
        timer.setModalOpen(modalOpen);
        TickLog log(timer);
        log.countRounds(clock);
        std::size_t ticksWhileOpen = 0;
        qint64 closedAt = 0;
        QObject::connect(&timer, &TDXTimer::OnTimer, [&] {
            if (log.ranAt.size() != boxAt) return;
            QDialog box;
            QTimer::singleShot(100, [&] {
                ticksWhileOpen = log.ranAt.size();
                closedAt = nowMs();
                box.accept();
            });
            box.exec();
        });
        const qint64 enabledAt = nowMs();
        timer.setEnabled(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.ranAt.size() >= boxAt + 3; }, 20000)) << boxAt;
        EXPECT_EQ(ticksWhileOpen, boxAt) << "ticks ran while the box was open";
        EXPECT_GE(log.ranAt[boxAt], closedAt) << boxAt;
        // The next tick comes alone, and the ticks after it keep the pace from the close: none
        // of the time the box was open is made up for.
        EXPECT_EQ(log.firstRoundAfter(boxAt), 1u) << boxAt;
        log.expectPaceFrom(closedAt, 2, boxAt);
        log.expectPaceFrom(enabledAt + 2, 2);
    }
}

}  // namespace
}  // namespace ondalis
