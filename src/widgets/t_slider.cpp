/*
 * Lets a horizontal knob follow the mouse and reports once a gesture is over. Press and drag send
 * the pointer's x through the map for the current width into the model, which answers whether the
 * value changed; only then is the control repainted and the value announced. The model also keeps
 * track of movement across the gesture, and its answer at the release decides on moveFinished.
 * Setting a value from code takes the same repaint path without the signal.
 */
#include "widgets/t_slider.h"

#include <QMouseEvent>
#include <QPainter>

#include "widgets/control_bevel.h"
#include "widgets/value_announce.h"

namespace ondalis {

namespace {
// Down the control: the groove with the knob over it, then the ticks below.
constexpr int kGrooveCentre = 9;
constexpr int kGrooveHeight = 4;
constexpr int kKnobWidth = 9;
constexpr int kKnobHeight = 16;
constexpr int kTickTop = 19;
constexpr int kTickLength = 4;
constexpr int kCaptionPad = 1;
}  // namespace

TSlider::TSlider(const Settings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings), model_(settings.valueMin, settings.valueMax) {
    setFont(settings_.font);
}

ScaleMap TSlider::map() const {
    return {settings_.valueMin, settings_.valueMax, kTrackLeft,
            double(width() - kTrackRightMargin)};
}

void TSlider::setValue(double v) {
    if (model_.setValue(v)) valueChanged();
}

void TSlider::letGoAt(double v) {
    const double before = value();
    if (!model_.press(v)) {
        // The press changed nothing, so the knob is led to one end and back to count as moved:
        // standing at 3 on -10..10 it goes to 10 and returns, standing at 10 it goes to -10 first.
        model_.drag(v == settings_.valueMax ? settings_.valueMin : settings_.valueMax);
        model_.drag(v);
    }
    // After a trip away and back the value equals before, so nothing is repainted though
    // moveFinished still fires.
    if (value() != before) valueChanged();
    if (model_.release()) emit moveFinished();
}

void TSlider::valueChanged() {
    update();
    announceValueChange(this, value());
}

void TSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (model_.press(valueAtX(event->position().toPoint().x()))) valueChanged();
}

void TSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!model_.inGesture() || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    event->accept();
    if (model_.drag(valueAtX(event->position().toPoint().x()))) valueChanged();
}

void TSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (model_.release()) emit moveFinished();
}

void TSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), settings_.colFace);
    drawCaptions(p);
    drawScale(p);
    drawTrack(p);
    drawKnob(p);
}

void TSlider::drawCaptions(QPainter& p) const {
    p.save();
    p.setFont(settings_.font);
    p.setPen(settings_.colText);
    // The gap is 9 / 2 + 2 = 6: at the left end, x 31, the knob covers 27..35 and the caption
    // stops at 24.
    const int gap = kKnobWidth / 2 + 2;  // keep clear of the knob at either end
    const QRect band(0, 0, width(), 2 * kGrooveCentre + 1);
    p.drawText(QRect(kCaptionPad, band.top(), kTrackLeft - gap - kCaptionPad, band.height()),
               Qt::AlignLeft | Qt::AlignVCenter, settings_.captMin);
    const int right = width() - kTrackRightMargin + gap;
    p.drawText(QRect(right, band.top(), width() - right - kCaptionPad, band.height()),
               Qt::AlignRight | Qt::AlignVCenter, settings_.captMax);
    p.restore();
}

void TSlider::drawScale(QPainter& p) const {
    // Zero parts would divide by zero in the loop.
    if (settings_.scalaPart <= 0) return;
    p.save();
    p.setPen(settings_.colText);
    const double span = settings_.valueMax - settings_.valueMin;
    // One tick more than there are parts: 9 parts on -10..10 give ten ticks, the middle two at
    // about -1.11 and 1.11, so none marks 0.
    for (int i = 0; i <= settings_.scalaPart; ++i) {
        const int x = xForValue(settings_.valueMin + span * i / settings_.scalaPart);
        p.drawLine(x, kTickTop, x, kTickTop + kTickLength - 1);
    }
    p.restore();
}

void TSlider::drawTrack(QPainter& p) const {
    const int left = kTrackLeft - 2;
    const int right = width() - kTrackRightMargin + 2;
    drawSlideGroove(p, QRect(left, kGrooveCentre - kGrooveHeight / 2, right - left, kGrooveHeight),
                    settings_.colText);
}

void TSlider::drawKnob(QPainter& p) const {
    const int x = xForValue(value());
    const QRect knob(x - kKnobWidth / 2, kGrooveCentre - kKnobHeight / 2, kKnobWidth, kKnobHeight);
    drawSlideKnob(p, knob, QLine(x, knob.top() + 2, x, knob.bottom() - 2), settings_.colFace,
                  settings_.colText);
}

}  // namespace ondalis
