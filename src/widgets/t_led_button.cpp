#include "widgets/t_led_button.h"

#include <algorithm>

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

#include "widgets/control_bevel.h"

namespace ondalis {

namespace {
constexpr int kLedInset = 5;       // from the edge of the control to the rectangular LED
constexpr int kRoundLedSize = 12;  // diameter of the round LED
}  // namespace

TLedButton::TLedButton(const Settings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setFont(settings_.font);
}

void TLedButton::setDown(bool down) {
    if (model_.setDown(down)) downChanged();
}

void TLedButton::setLedOn(bool on) {
    if (!model_.setLedOn(on)) return;
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent ev(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&ev);
    }
}

void TLedButton::downChanged() {
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.pressed = true;
        changed.checked = true;
        QAccessibleStateChangeEvent ev(this, changed);
        QAccessible::updateAccessibility(&ev);
        QAccessibleEvent nameEv(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&nameEv);
    }
}

void TLedButton::press() {
    // Down flips before the handler runs, so the handler sees the new state and may undo it;
    // painting happens later and shows whatever the handler left.
    const LedButtonModel::Edge edge = model_.press();
    downChanged();
    if (edge == LedButtonModel::Edge::Down)
        emit wentDown();
    else
        emit wentUp();
}

void TLedButton::click() {
    press();
    emit clicked();
}

void TLedButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    press();
}

void TLedButton::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    press();
}

void TLedButton::mouseReleaseEvent(QMouseEvent* event) {
    // Qt hands the release to the widget that took the press, wherever the pointer is now.
    event->accept();
    emit clicked();
}

QRect TLedButton::ledRect() const {
    const int shift = down() ? 1 : 0;  // the face sinks with the button
    if (settings_.ledShape == LedShape::Round) {
        const int d = std::min(kRoundLedSize, height() - 2 * kLedInset);
        return QRect(kLedInset + shift, (height() - d) / 2 + shift, d, d);
    }
    return rect().adjusted(kLedInset, kLedInset, -kLedInset, -kLedInset).translated(shift, shift);
}

void TLedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawButton(p);
    drawLed(p);
    drawCaption(p);
}

void TLedButton::drawButton(QPainter& p) const {
    p.save();
    p.fillRect(rect(), settings_.colFace);
    drawBevel(p, rect(), down() ? Bevel::Sunken : Bevel::Raised);
    p.restore();
}

void TLedButton::drawLed(QPainter& p) const {
    p.save();
    const QRect led = ledRect();
    const QColor fill = ledOn() ? settings_.colLed : maskedColor(settings_.colLed);
    if (settings_.ledShape == LedShape::Round) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colors::kBtnShadow, 1));
        p.setBrush(fill);
        p.drawEllipse(QRectF(led).adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        p.fillRect(led, fill);
        // A thin sunken rim sets the lamp into the face.
        drawBevel(p, led, Bevel::Sunken, 1);
    }
    p.restore();
}

void TLedButton::drawCaption(QPainter& p) const {
    const QString text = faceText();
    if (text.isEmpty()) return;
    p.save();
    p.setFont(settings_.font);
    const QRect led = ledRect();
    if (settings_.ledShape == LedShape::Round) {
        // Text beside the lamp, on the face.
        p.setPen(settings_.colText);
        const QRect area(led.right() + kLedInset, 0, width() - led.right() - 2 * kLedInset,
                         height());
        p.drawText(area.translated(0, down() ? 1 : 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    } else {
        // Text on the lamp: dark on a lit lamp, in the lamp's colour on a dark one.
        p.setPen(ledOn() ? settings_.colText : settings_.colLed);
        p.drawText(led, Qt::AlignCenter, text);
    }
    p.restore();
}

}  // namespace ondalis
