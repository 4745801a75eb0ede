#include <windows.h>

#include <QWinEventNotifier>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "timing/ms_alarm.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace ondalis {

namespace {

// A synchronization timer (auto-reset): the wait that sees it ring also resets it, so one
// ring wakes the loop once. The high-resolution kind rings within a fraction of a millisecond
// without raising the whole system's timer rate; systems before it (and some Wine versions)
// only have the plain kind, which rings on the system's timer tick.
HANDLE makeTimer() {
    HANDLE timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                            TIMER_ALL_ACCESS);
    if (!timer) timer = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);
    return timer;
}

}  // namespace

MsAlarm::MsAlarm(QObject* parent) : QObject(parent) {
    timer_ = makeTimer();
    if (!timer_)
        throw std::runtime_error("no timer for the beat: error " +
                                 std::to_string(::GetLastError()));
    notifier_ = new QWinEventNotifier(timer_, this);
    connect(notifier_, &QWinEventNotifier::activated, this, &MsAlarm::onReadable);
}

MsAlarm::~MsAlarm() {
    delete notifier_;
    ::CancelWaitableTimer(timer_);
    ::CloseHandle(timer_);
}

void MsAlarm::set(qint64 atMs, int everyMs) {
    atMs = std::max<qint64>(atMs, 1);
    if (ringsAt(atMs, everyMs)) return;
    // Windows' absolute times are on the wall clock, which jumps: the time is given relative
    // to now on the monotonic clock, in 100 ns units, negative. A time passed rings at once.
    LARGE_INTEGER due;
    due.QuadPart = -std::max<qint64>(atMs - nowMs(), 0) * 10000 - 1;
    ::SetWaitableTimer(timer_, &due, std::max(0, everyMs), nullptr, nullptr, FALSE);
    atMs_ = atMs;
    everyMs_ = std::max(0, everyMs);
    set_ = true;
}

void MsAlarm::clear() {
    if (!set_) return;
    ::CancelWaitableTimer(timer_);
    set_ = false;
}

void MsAlarm::onReadable() {
    // A ring already on its way when the alarm was cleared is not one asked for. (One on its
    // way when it was set again rings early once; the beat takes that as a late beat.)
    if (!set_) return;
    if (everyMs_ == 0) set_ = false;
    emit rang();
}

}  // namespace ondalis
