#include "app/dx_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <stdexcept>

namespace ondalis {

TDXTimer::TDXTimer(QObject* parent) : QObject(parent) {
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("timerfd_create failed");
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TDXTimer::onAlarm);
    lastTick_ = clockMs();
}

TDXTimer::~TDXTimer() {
    delete notifier_;
    ::close(fd_);
}

qint64 TDXTimer::clockMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void TDXTimer::setInterval(int ms) {
    if (ms == interval_) return;
    interval_ = std::max(1, ms);
    arm(lastTick_ + interval_);
}

void TDXTimer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // Enabling counts as a tick: the first real one comes a whole interval later.
    if (on) lastTick_ = clockMs();
    arm(lastTick_ + interval_);
}

void TDXTimer::setSleeping(bool on) {
    if (on == sleeping_) return;
    sleeping_ = on;
    arm(lastTick_ + interval_);
}

void TDXTimer::arm(qint64 dueMs) {
    itimerspec due{};
    if (ticking()) {
        // An all-zero value would disarm: a due time in the past still fires at once.
        dueMs = std::max<qint64>(dueMs, 1);
        due.it_value.tv_sec = dueMs / 1000;
        due.it_value.tv_nsec = (dueMs % 1000) * 1000000;
        // Repeating every interval from there, so ticks that keep to that grid need no new
        // setting, one system call fewer each.
        due.it_interval.tv_sec = interval_ / 1000;
        due.it_interval.tv_nsec = (interval_ % 1000) * 1000000;
    }
    armedMs_ = dueMs;
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &due, nullptr);
}

void TDXTimer::onAlarm() {
    std::uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) < 0) return;  // nothing due after all
    if (!ticking()) return;
    const qint64 now = clockMs();
    const qint64 elapsed = now - lastTick_;
    if (QApplication::activeModalWidget()) {
        // No tick until the window closes, which takes a person seconds: looking again every
        // interval would wake the thread hundreds of times a second for nothing.
        arm(now + kModalRecheckMs);
        return;
    }
    if (elapsed < interval_) {
        arm(std::max(now, lastTick_) + interval_);
        return;
    }
    lastTick_ = now;
    // Alarms during a modal box the handler opens come back in here, find the box and tick
    // nothing.
    emit OnTimer(static_cast<int>(std::max<qint64>(1, elapsed / interval_)));
    if ((lastTick_ - armedMs_) % interval_ != 0) arm(lastTick_ + interval_);
}

}  // namespace ondalis
