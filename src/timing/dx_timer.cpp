#include "timing/dx_timer.h"

#include <QSocketNotifier>

#include "timing/ms_clock.h"

namespace ondalis {

TDXTimer::TDXTimer(DisplayClock& clock, QObject* parent) : QObject(parent), clock_(&clock) {
    grid_.start(nowMs());
}

TDXTimer::~TDXTimer() {
    if (clock_) clock_->detach(this);
}

void TDXTimer::setInterval(int ms) {
    if (ms == grid_.interval()) return;
    grid_.setInterval(ms);
    grid_.setCatchUp(catchUpFor(grid_.interval()));
}

void TDXTimer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // Enabling counts as a tick: the first real one comes a whole interval later.
    if (on) grid_.start(nowMs());
    followBeat();
}

void TDXTimer::setSleeping(bool on) {
    if (on == sleeping_) return;
    sleeping_ = on;
    // Nothing could tick meanwhile, so nothing is caught up: one tick on waking.
    if (on) grid_.pause();
    followBeat();
}

void TDXTimer::foundNothing(int wakeFd) {
    roundFoundNothing_ = true;
    roundWakeFd_ = wakeFd;
}

void TDXTimer::followBeat() {
    if (!ticking()) {
        waitingOnFd_ = false;
        stopWaitingOnFd();
    }
    if (!clock_) return;
    if (ticking() && !waitingOnFd_) {
        clock_->attach(this);
    } else {
        clock_->detach(this);
    }
}

// No tick until the window closes, which takes a person seconds; the beat looks again. Bytes
// wait in the port's queue meanwhile.
bool TDXTimer::heldByModal() {
    if (!modalOpen_ || !modalOpen_()) return false;
    grid_.pause();
    return true;
}

// The line brought a byte (or hung up): back on the beat, whose next round takes it.
void TDXTimer::onReadable() {
    stopWaitingOnFd();
    waitingOnFd_ = false;
    followBeat();
}

void TDXTimer::displayTick(bool) {
    if (!ticking() || heldByModal()) return;
    if (running_) return;  // a tick's own nested loop: the round in progress carries on after it
    running_ = true;
    bool tookSomething = false, silent = false;
    int wakeFd = -1;
    const std::size_t due = grid_.due(nowMs()).size();
    for (std::size_t i = 0; i < due; ++i) {
        roundFoundNothing_ = false;
        const qint64 began = nowMs();
        emit OnTimer();
        if (!ticking()) {
            running_ = false;
            return;  // the tick put the source to sleep (its port went away)
        }
        // A tick that held the thread for more than a beat (a modal box it opened, a machine
        // that stalled) leaves the rest of the round stale: none of that time is caught up.
        // The tick itself says so, whether or not a beat rang while it ran.
        if (nowMs() - began > kBeatMs) {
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
    if (silentRounds_ < kSilentRoundsBeforeSleep || wakeFd < 0) return;
    // The line has gone quiet: leave the beat until it brings a byte.
    waitingOnFd_ = true;
    followBeat();
    if (!readable_) {
        readable_ = new QSocketNotifier(QSocketNotifier::Read, this);
        connect(readable_, &QSocketNotifier::activated, this, &TDXTimer::onReadable);
    }
    if (readable_->socket() != wakeFd) readable_->setSocket(wakeFd);
    readable_->setEnabled(true);
}

void TDXTimer::stopWaitingOnFd() {
    if (readable_) readable_->setEnabled(false);
}

}  // namespace ondalis
