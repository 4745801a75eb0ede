#include "widgets/meter_widget.h"

#include <QPaintEvent>
#include <QPainter>

#include "widgets/colors.h"
#include "widgets/value_announce.h"

namespace ondalis {

MeterWidget::MeterWidget(const MeterSettings& settings, DisplayClock& clock, QWidget* parent)
    : QWidget(parent),
      model_(settings),
      shownText_(model_.displayText()),
      shownUnder_(model_.underRange()),
      shownOver_(model_.overRange()),
      clock_(&clock) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    syncClock();
}

MeterWidget::~MeterWidget() {
    if (clock_) clock_->detach(this);
}

void MeterWidget::setValue(double v) {
    const double before = model_.value();
    const bool changed = model_.setValue(v);
    if (model_.value() == before) return;  // the same value, or one the model ignores
    announceValueChange(this, v);
    const QRect asked = asked_;
    afterStep(changed);
    askRepaint(asked);
    syncClock();
}

void MeterWidget::displayTick(bool blinkFlipped) {
    const QRect asked = asked_;
    afterStep(model_.step());
    if (blinkFlipped && model_.outOfRange()) updateArea(markerRect(model_.overRange()));
    askRepaint(asked);
    syncClock();
}

void MeterWidget::updateReadoutAndMarkers(const QRect& readout) {
    if (model_.displayText() != shownText_) {
        updateArea(readout);
        shownText_ = model_.displayText();
    }
    if (model_.underRange() != shownUnder_ || model_.overRange() != shownOver_) {
        updateArea(markerRect(false));
        updateArea(markerRect(true));
        shownUnder_ = model_.underRange();
        shownOver_ = model_.overRange();
    }
}

// Qt keeps what is asked as a region of rectangles and paints it rectangle by rectangle (see
// paintEvent); a pointer's old and new places and the readout would make several, each drawing
// the antialiased pointer anew. One rectangle round all of them draws it once, and is handed
// to Qt once a step.
void MeterWidget::updateArea(const QRect& r) {
    asked_ |= r;
}

// Qt already has what was asked before the step; it hears again only when the step grew it.
void MeterWidget::askRepaint(const QRect& beforeStep) {
    if (asked_ != beforeStep) update(asked_);
}

void MeterWidget::syncClock() {
    if (!clock_) return;
    if (!model_.settled() || model_.outOfRange()) {
        clock_->attach(this);
    } else {
        clock_->detach(this);
    }
}

void MeterWidget::resizeEvent(QResizeEvent*) {
    static_ = QPixmap();
    readoutCache_.clear();
}

void MeterWidget::paintEvent(QPaintEvent* event) {
    asked_ = QRect();
    const qreal dpr = devicePixelRatioF();
    // A window moved to a screen of another pixel ratio needs the static parts drawn again,
    // or they are scaled and blur.
    if (static_.isNull() || static_.deviceIndependentSize() != QSizeF(size()) ||
        static_.devicePixelRatio() != dpr) {
        static_ = QPixmap(size() * dpr);
        static_.setDevicePixelRatio(dpr);
        QPainter cache(&static_);
        drawStatic(cache);
    }
    // Rectangle by rectangle: clipped to one rectangle, Qt copies and fills directly; clipped
    // to a region of several it goes line by line, and hands tall areas to worker threads,
    // waking them on every repaint.
    QPainter p(this);
    for (const QRect& r : event->region()) {
        p.save();
        p.setClipRect(r);
        p.drawPixmap(r, static_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
        drawMoving(p, r);
        p.restore();
    }
}

void MeterWidget::drawLed(QPainter& p, QPointF at, double radius, const QColor& color, bool on,
                          const QPen& outline) {
    const QColor fill = on ? color : maskedColor(color);
    QRadialGradient glow(at - QPointF(radius, radius) * 0.25, radius * 1.4);
    glow.setColorAt(0, fill.lighter(on ? 160 : 200));
    glow.setColorAt(1, fill);
    p.setPen(outline);
    p.setBrush(glow);
    p.drawEllipse(at, radius, radius);
}

}  // namespace ondalis
