#pragma once

#include <QObject>
#include <QtGlobal>

#include "timing/beat.h"

class QWidget;

namespace ondalis {

class MsAlarm;

// Holds a window's repaints and draws them on a frame clock. A control's value, text and
// events change at once; what changed on screen is drawn on the next frame, all of it in one
// pass and one flush (Qt's own sync of the window's backing store). At most one frame falls in
// each period of the millisecond clock: a change that comes when the period has drawn nothing
// yet is drawn at once, a later one at the start of the next period, which is also the beat
// the tick source wakes on, so both share one wake-up. Exposing and resizing the window still
// paint at once: they do not go through the held request.
class FrameClock : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = kBeatMs;

    explicit FrameClock(QWidget* window);
    ~FrameClock() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawHeldFrame();

    QWidget* window_;
    MsAlarm* alarm_;
    qint64 lastPeriod_ = -1;  // the period of the last frame
    bool drawing_ = false;
};

}  // namespace ondalis
