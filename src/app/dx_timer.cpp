#include "app/dx_timer.h"

#include <QApplication>
#include <QTimerEvent>
#include <algorithm>

namespace ondalis {

TDXTimer::TDXTimer(QObject* parent) : QObject(parent) {
    clock_.start();
}

void TDXTimer::setInterval(int ms) {
    if (ms == interval_) return;
    interval_ = std::max(1, ms);
    if (timer_.isActive()) timer_.start(interval_, Qt::PreciseTimer, this);
}

void TDXTimer::setEnabled(bool on) {
    if (on == timer_.isActive()) return;
    if (on) {
        lastTick_ = clock_.elapsed();
        timer_.start(interval_, Qt::PreciseTimer, this);
    } else {
        timer_.stop();
    }
}

void TDXTimer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) return QObject::timerEvent(event);
    if (QApplication::activeModalWidget()) return;
    const qint64 now = clock_.elapsed();
    const qint64 elapsed = now - lastTick_;
    if (elapsed < interval_) return;
    lastTick_ = now;
    emit OnTimer(static_cast<int>(std::max<qint64>(1, elapsed / interval_)));
}

}  // namespace ondalis
