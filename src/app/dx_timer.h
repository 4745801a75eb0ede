#pragma once

#include <QObject>
#include <QtGlobal>

class QSocketNotifier;

namespace ondalis {

// The receive cycle's tick source: ticks on the GUI thread, at least Interval ms of the
// monotonic millisecond clock apart, and never while a modal window (such as the error box)
// is open, since the panel's own loop would be blocked there. LagCount is the number of
// whole intervals since the previous tick, at least 1.
//
// Qt's timers wake the loop up to a millisecond late and drift against the millisecond
// clock, which would cost the cycle a tick now and then; a timerfd wakes it at the very
// millisecond a tick falls due, and not at all in between.
class TDXTimer : public QObject {
    Q_OBJECT
public:
    explicit TDXTimer(QObject* parent = nullptr);
    ~TDXTimer() override;

    int interval() const { return interval_; }
    void setInterval(int ms);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // An enabled timer may sleep while a tick could do nothing (no port open): it then stops
    // waking the thread. On waking, the first tick still keeps the interval to the last one.
    bool sleeping() const { return sleeping_; }
    void setSleeping(bool on);

    // The millisecond clock the interval is measured on (CLOCK_MONOTONIC).
    static qint64 clockMs();

signals:
    void OnTimer(int lagCount);

private:
    void onAlarm();
    // Sets the alarm for the millisecond `dueMs` and every interval after, or clears it when
    // not ticking.
    void arm(qint64 dueMs);
    bool ticking() const { return enabled_ && !sleeping_; }

    // While a modal window is open, how often to look whether it has closed.
    static constexpr int kModalRecheckMs = 50;

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    qint64 lastTick_ = 0;
    qint64 armedMs_ = 0;  // the alarm repeats every interval from this millisecond
    int interval_ = 2;
    bool enabled_ = false;
    bool sleeping_ = false;
};

}  // namespace ondalis
