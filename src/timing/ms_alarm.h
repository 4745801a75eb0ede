#pragma once

#include <QObject>
#include <QtGlobal>

#include "timing/ms_clock.h"

class QSocketNotifier;
class QWinEventNotifier;

namespace ondalis {

// An alarm on the millisecond clock (timing/ms_clock.h) that wakes the GUI thread at the very
// millisecond it is set for, and not at all in between. Qt's timers wake the loop up to a
// millisecond late and drift against that clock, which would move the beat off its grid.
// Linux: a timerfd on CLOCK_MONOTONIC (ms_alarm.cpp); Windows: a waitable timer, high
// resolution where the system has one (ms_alarm_windows.cpp).
class MsAlarm : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error, saying why, when the system has no timer to give.
    explicit MsAlarm(QObject* parent = nullptr);
    ~MsAlarm() override;

    // Rings at the millisecond `atMs` (at once when that has passed) and, with everyMs above
    // 0, every everyMs after it, so a steady pace needs no new setting each time.
    void set(qint64 atMs, int everyMs = 0);
    void clear();
    bool isSet() const { return set_; }

signals:
    void rang();

private:
    // Already ringing at `atMs`, or on that beat: asked for the next beat, it needs no new
    // setting, one system call fewer on each wake-up.
    bool ringsAt(qint64 atMs, int everyMs) const {
        if (!set_ || everyMs != everyMs_) return false;
        if (atMs == atMs_) return true;
        return everyMs > 0 && atMs > atMs_ && (atMs - atMs_) % everyMs == 0 &&
               atMs - nowMs() <= everyMs;
    }
    void onReadable();

#ifdef _WIN32
    void* timer_ = nullptr;  // the waitable timer's HANDLE
    QWinEventNotifier* notifier_ = nullptr;
#else
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
#endif
    qint64 atMs_ = 0;
    int everyMs_ = 0;
    bool set_ = false;
};

}  // namespace ondalis
