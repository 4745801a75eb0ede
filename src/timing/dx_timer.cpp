#include "timing/dx_timer.h"

#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>

#include "timing/ms_alarm.h"
#include "timing/ms_clock.h"

namespace ondalis {

TDXTimer::TDXTimer(QObject* parent) : QObject(parent), alarm_(new MsAlarm(this)) {
    connect(alarm_, &MsAlarm::rang, this, &TDXTimer::runDue);
    grid_.start(nowMs());
}

TDXTimer::~TDXTimer() = default;

void TDXTimer::setInterval(int ms) {
    if (ms == grid_.interval()) return;
    grid_.setInterval(ms);
    grid_.setCatchUp(pace_ / grid_.interval());
    schedule();
}

void TDXTimer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // Enabling counts as a tick: the first real one comes a whole interval later.
    if (on) grid_.start(nowMs());
    schedule();
}

void TDXTimer::setSleeping(bool on) {
    if (on == sleeping_) return;
    sleeping_ = on;
    // Nothing could tick meanwhile, so nothing is caught up: one tick at once on waking.
    if (on) {
        grid_.pause();
        schedule();
    } else if (ticking()) {
        alarm_->set(nowMs());
    }
}

void TDXTimer::foundNothing(int wakeFd) {
    roundFoundNothing_ = true;
    roundWakeFd_ = wakeFd;
}

bool TDXTimer::heldByModal(qint64 now) {
    if (!QApplication::activeModalWidget()) return false;
    // No tick until the window closes, which takes a person seconds: looking again every
    // round would wake the thread for nothing. Bytes wait in the port's queue meanwhile.
    grid_.pause();
    stopWaitingOnFd();
    alarm_->set(now + kModalRecheckMs);
    return true;
}

void TDXTimer::onReadable() {
    stopWaitingOnFd();
    runDue();
}

void TDXTimer::runDue() {
    if (!ticking()) return;
    const qint64 now = nowMs();
    if (heldByModal(now)) return;
    if (running_) return;  // a tick's own nested loop: the round in progress carries on after it
    running_ = true;
    bool tookSomething = false, silent = false;
    int wakeFd = -1;
    for (const TickGrid::Tick& t : grid_.due(now)) {
        tickTime_ = t.at;
        roundFoundNothing_ = false;
        const qint64 began = nowMs();
        emit OnTimer(t.lagCount);
        if (!ticking()) {
            running_ = false;
            return;  // the tick put the source to sleep (its port went away)
        }
        // A tick that held the thread for more than a beat (a modal box it opened, a machine
        // that stalled) leaves the rest of the round stale: none of that time is caught up.
        // The tick itself says so, whether or not an alarm rang while it ran.
        if (nowMs() - began > pace_) {
            grid_.pause();
            break;
        }
        if (roundFoundNothing_) {
            silent = !tookSomething;
            wakeFd = roundWakeFd_;
            break;
        }
        tookSomething = true;
    }
    running_ = false;
    silentRounds_ = silent ? silentRounds_ + 1 : 0;
    if (silentRounds_ >= kSilentRoundsBeforeSleep && wakeFd >= 0) {
        // The line has gone quiet: sleep until it brings a byte.
        alarm_->clear();
        if (!readable_) {
            readable_ = new QSocketNotifier(QSocketNotifier::Read, this);
            connect(readable_, &QSocketNotifier::activated, this, &TDXTimer::onReadable);
        }
        if (readable_->socket() != wakeFd) readable_->setSocket(wakeFd);
        readable_->setEnabled(true);
        return;
    }
    // While every tick finds a byte more are probably waiting: come back when half a round is
    // due, so that a wake-up up to half a round late still loses no tick.
    schedule(tookSomething && !roundFoundNothing_);
}

void TDXTimer::schedule(bool backlog) {
    stopWaitingOnFd();
    if (!ticking()) {
        alarm_->clear();
        return;
    }
    if (backlog) {
        alarm_->set(grid_.last() + qint64(std::max(1, grid_.catchUp() / 2)) * grid_.interval());
        return;
    }
    // Otherwise on the next beat of the pace, which the frame clock's frames share: one
    // wake-up serves both.
    const qint64 from = std::max<qint64>(nowMs() + 1, grid_.nextDue());
    alarm_->set((from + pace_ - 1) / pace_ * pace_, pace_);
}

void TDXTimer::stopWaitingOnFd() {
    if (readable_) readable_->setEnabled(false);
}

}  // namespace ondalis
