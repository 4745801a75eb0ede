#include "widgets/meter_widget.h"

#include <QAccessible>
#include <QPainter>

#include "widgets/colors.h"

namespace ondalis {

MeterWidget::MeterWidget(const MeterSettings& settings, QWidget* parent)
    : QWidget(parent), model_(settings) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    syncClock();
}

MeterWidget::~MeterWidget() {
    DisplayClock::instance().detach(this);
}

void MeterWidget::setValue(double v) {
    if (v == model_.value()) return;
    const bool changed = model_.setValue(v);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent ev(this, v);
        QAccessible::updateAccessibility(&ev);
    }
    afterStep(changed);
    syncClock();
}

void MeterWidget::displayTick(bool blinkFlipped) {
    afterStep(model_.step());
    if (blinkFlipped && model_.outOfRange()) update(markerRect(model_.overRange()));
    syncClock();
}

void MeterWidget::syncClock() {
    if (!model_.settled() || model_.outOfRange()) {
        DisplayClock::instance().attach(this);
    } else {
        DisplayClock::instance().detach(this);
    }
}

void MeterWidget::resizeEvent(QResizeEvent*) {
    static_ = QPixmap();
}

void MeterWidget::drawStaticCache(QPainter& p) {
    if (static_.isNull() || static_.deviceIndependentSize() != QSizeF(size())) {
        const qreal dpr = devicePixelRatioF();
        static_ = QPixmap(size() * dpr);
        static_.setDevicePixelRatio(dpr);
        QPainter cache(&static_);
        drawStatic(cache);
    }
    p.drawPixmap(0, 0, static_);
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
