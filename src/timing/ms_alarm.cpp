/*
 * Turns a kernel timer into a Qt signal: set() and clear() program the descriptor, a notifier
 * reports it readable in the event loop, and onReadable() takes the expiry and emits rang(). The
 * remembered time and period let set() skip a needless system call.
 */
#include "timing/ms_alarm.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ondalis {

namespace {
// 1500 ms becomes 1 s and 500000000 ns.
timespec fromMs(qint64 ms) {
    return {static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
}
}  // namespace

MsAlarm::MsAlarm(QObject* parent) : QObject(parent) {
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error(std::string("no timer for the beat: ") + std::strerror(errno));
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &MsAlarm::onReadable);
}

MsAlarm::~MsAlarm() {
    // The notifier must go before the descriptor it watches is closed.
    delete notifier_;
    ::close(fd_);
}

void MsAlarm::set(qint64 atMs, int everyMs) {
    // An all-zero value would disarm: a time in the past still rings at once.
    atMs = std::max<qint64>(atMs, 1);
    if (ringsAt(atMs, everyMs)) return;
    itimerspec due{};
    due.it_value = fromMs(atMs);
    due.it_interval = fromMs(std::max(0, everyMs));
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &due, nullptr);
    atMs_ = atMs;
    everyMs_ = std::max(0, everyMs);
    set_ = true;
}

void MsAlarm::clear() {
    if (!set_) return;
    const itimerspec off{};
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &off, nullptr);
    set_ = false;
}

void MsAlarm::onReadable() {
    std::uint64_t expirations = 0;
    // Reading resets the expiry count; otherwise the descriptor would stay readable and keep
    // waking the loop.
    if (::read(fd_, &expirations, sizeof expirations) < 0) return;  // nothing due after all
    // Unset before the signal, so a slot that sets the alarm again is not undone.
    if (set_ && everyMs_ == 0) set_ = false;
    emit rang();
}

}  // namespace ondalis
