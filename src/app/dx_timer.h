#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

namespace ondalis {

// The receive cycle's tick source: ticks on the GUI thread, at least Interval ms of a
// monotonic clock apart, and never while a modal window (such as the error box) is open,
// since the panel's own loop would be blocked there. LagCount is the number of whole
// intervals since the previous tick, at least 1.
class TDXTimer : public QObject {
    Q_OBJECT
public:
    explicit TDXTimer(QObject* parent = nullptr);

    int interval() const { return interval_; }
    void setInterval(int ms);
    bool enabled() const { return timer_.isActive(); }
    void setEnabled(bool on);

signals:
    void OnTimer(int lagCount);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer timer_;
    QElapsedTimer clock_;
    qint64 lastTick_ = 0;
    int interval_ = 2;
};

}  // namespace ondalis
