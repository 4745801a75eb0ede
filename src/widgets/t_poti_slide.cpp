/*
 * Turns left presses and drags on a vertical track into values and paints the control from them.
 * The pointer's y becomes a value through the map for the current height, the model takes it and
 * says whether moved is due, and the painting sends the value back through the same map. Presses
 * and drags share one path, which repaints and announces a new value before it emits moved, so a
 * slot finds the control up to date.
 */
#include "widgets/t_poti_slide.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "widgets/control_bevel.h"
#include "widgets/value_announce.h"

namespace ondalis {

namespace {
// Across the control, left to right: the groove with the knob over it, the ticks, the numbers.
constexpr int kGrooveCentre = 14;
constexpr int kGrooveWidth = 6;
constexpr int kKnobWidth = 22;
constexpr int kKnobHeight = 12;
constexpr int kTickLeft = 27;
constexpr int kTickLength = 5;

bool plainLeftPress(const QMouseEvent* e) {
    // Only these four turn a press away: with, say, just the keypad modifier set it still counts
    // as plain.
    constexpr Qt::KeyboardModifiers kModifiers =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return e->button() == Qt::LeftButton && !(e->modifiers() & kModifiers);
}

// Scale numbers read as plain as possible: 4, 2.5, 0.25.
QString scaleLabel(double v) {
    // Four significant digits: 3.14159 reads 3.142, and from 10000 up the number turns to exponent
    // form, 20000 to 2e+04.
    return QString::number(v, 'g', 4);
}
}  // namespace

TPotiSlide::TPotiSlide(const Settings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings), model_(settings.valueStart, settings.valueEnd) {
    setFont(settings_.font);
}

ScaleMap TPotiSlide::map() const {
    return {settings_.valueStart, settings_.valueEnd, double(height() - kTrackBottomMargin),
            kTrackTop};
}

void TPotiSlide::setValue(double v) {
    if (model_.setValue(v)) valueChanged();
}

void TPotiSlide::pressAt(double v) {
    const double before = value();
    const bool announce = model_.press(v);
    model_.release();
    if (value() != before) valueChanged();
    if (announce) emit moved();
}

void TPotiSlide::valueChanged() {
    update();
    announceValueChange(this, value());
}

void TPotiSlide::mousePressEvent(QMouseEvent* event) {
    if (plainLeftPress(event)) {
        follow(event, Gesture::Press);
    } else {
        event->ignore();
    }
}

void TPotiSlide::mouseMoveEvent(QMouseEvent* event) {
    if (model_.dragging() && (event->buttons() & Qt::LeftButton)) {
        follow(event, Gesture::Drag);
    } else {
        event->ignore();
    }
}

void TPotiSlide::follow(QMouseEvent* event, Gesture gesture) {
    event->accept();
    // A changed value and a due signal are separate matters: with the knob at the end value 36 of
    // 0..36, a press at y 23 of a 300 pixel high control gives raw 37, so moved fires while the
    // value stays 36 and nothing is repainted.
    const double before = value();
    const double raw = valueAtY(event->position().toPoint().y());
    const bool announce = gesture == Gesture::Press ? model_.press(raw) : model_.drag(raw);
    if (value() != before) valueChanged();
    if (announce) emit moved();
}

void TPotiSlide::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) model_.release();
    event->accept();
}

// QWidget's own handler would pass the event on to mousePressEvent, and the second press would set
// the value again.
void TPotiSlide::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double-click leaves the pot alone (and starts no drag).
    event->accept();
}

void TPotiSlide::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), settings_.colFace);
    drawCaption(p);
    drawScale(p);
    drawTrack(p);
    drawKnob(p);
}

void TPotiSlide::drawCaption(QPainter& p) const {
    p.save();
    p.setFont(settings_.font);
    p.setPen(settings_.colText);
    // At the top of the track the knob reaches up to y 24, so the caption gets rows 0..22 and
    // stays clear of it.
    const int knobTop = kTrackTop - kKnobHeight / 2;
    p.drawText(QRect(0, 0, width(), knobTop - 1), Qt::AlignCenter, settings_.caption);
    p.restore();
}

void TPotiSlide::drawScale(QPainter& p) const {
    if (settings_.scalaPart <= 0) return;
    p.save();
    QFont small = settings_.font;
    // pixelSize() is -1 for a font set in points, so the size is scaled in whichever unit the font
    // carries.
    if (small.pixelSize() > 0)
        small.setPixelSize(std::max(8, small.pixelSize() * 4 / 5));
    else
        small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    p.setFont(small);
    p.setPen(settings_.colText);
    const int textLeft = kTickLeft + kTickLength + 2;
    const double span = settings_.valueEnd - settings_.valueStart;
    const int textHeight = p.fontMetrics().height();
    for (int i = 0; i <= settings_.scalaPart; ++i) {
        const double v = settings_.valueStart + span * i / settings_.scalaPart;
        const int y = yForValue(v);
        p.drawLine(kTickLeft, y, kTickLeft + kTickLength, y);
        p.drawText(QRect(textLeft, y - textHeight / 2, width() - textLeft, textHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, scaleLabel(v));
    }
    p.restore();
}

void TPotiSlide::drawTrack(QPainter& p) const {
    // The groove runs two pixels past the track at both ends, y 28..283 at height 300.
    const int top = kTrackTop - 2;
    const int bottom = height() - kTrackBottomMargin + 2;
    drawSlideGroove(p, QRect(kGrooveCentre - kGrooveWidth / 2, top, kGrooveWidth, bottom - top),
                    settings_.colText);
}

void TPotiSlide::drawKnob(QPainter& p) const {
    const int y = yForValue(value());
    const QRect knob(kGrooveCentre - kKnobWidth / 2, y - kKnobHeight / 2, kKnobWidth, kKnobHeight);
    drawSlideKnob(p, knob, QLine(knob.left() + 2, y, knob.right() - 2, y), settings_.colFace,
                  settings_.colText);
}

}  // namespace ondalis
