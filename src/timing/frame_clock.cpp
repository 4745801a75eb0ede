#include "timing/frame_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "timing/ms_alarm.h"
#include "timing/ms_clock.h"

namespace ondalis {

FrameClock::FrameClock(QWidget* window)
    : QObject(window), window_(window), alarm_(new MsAlarm(this)) {
    connect(alarm_, &MsAlarm::rang, this, &FrameClock::drawHeldFrame);
    window_->installEventFilter(this);
}

FrameClock::~FrameClock() {
    window_->removeEventFilter(this);
}

// Every update() of the window or of a control in it ends in one UpdateRequest to the window,
// which Qt posts once and answers by painting whatever is dirty and flushing it. Holding that
// request holds the drawing; the controls keep marking what changed meanwhile.
bool FrameClock::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::UpdateRequest || drawing_) return false;
    const qint64 period = nowMs() / kPeriodMs;
    if (period != lastPeriod_) {
        lastPeriod_ = period;
        return false;  // nothing drawn in this period yet: draw now
    }
    if (!alarm_->isSet()) alarm_->set((period + 1) * kPeriodMs);
    return true;
}

void FrameClock::drawHeldFrame() {
    lastPeriod_ = nowMs() / kPeriodMs;
    drawing_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
    drawing_ = false;
}

}  // namespace ondalis
