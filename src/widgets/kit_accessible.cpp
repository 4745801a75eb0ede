/*
 * Describes the kit's controls to assistive tools, with kitAccessibleFactory() choosing the
 * wrapper by the object's type. ValueAccessible holds what the value-bearing wrappers share: the
 * value interface, its text form and a setter that does nothing; the classes built on it supply
 * the current value, the limits and the step. The wrappers for TLedButton and TRotLabel carry no
 * value and stand directly on QAccessibleWidget. A request that a wrapper does not handle passes
 * down its chain of bases, so an override must end by calling its own base.
 */
#include "widgets/kit_accessible.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <algorithm>
#include <cmath>

#include "widgets/t_gauge_gp.h"
#include "widgets/t_led_button.h"
#include "widgets/t_meter_270.h"
#include "widgets/t_meter_panel_v.h"
#include "widgets/t_num_edit.h"
#include "widgets/t_poti_slide.h"
#include "widgets/t_rot_label.h"
#include "widgets/t_slider.h"

namespace ondalis {

namespace {

// The name the window gave the control, or else what the control shows.
QString nameOr(const QWidget* w, const QString& shown) {
    const QString name = w->accessibleName();
    return name.isEmpty() ? shown : name;
}

// A control whose value can be read and never set from outside: a setpoint moved that way
// would show what the drive never got, an instrument would show what it never measured.
template <class Control>
class ValueAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ValueAccessible(Control* control, QAccessible::Role role) : QAccessibleWidget(control, role) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The value interface is a second base at its own address within the object, so the
        // pointer is shifted to it before it becomes void*.
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        // currentValue() is virtual, so the derived class's reading is used. QString::number()
        // keeps six significant digits: 1234.5678 reads as 1234.57.
        if (t == QAccessible::Value) return QString::number(currentValue().toDouble());
        return QAccessibleWidget::text(t);
    }

    void setCurrentValue(const QVariant&) override {}

protected:
    Control* control() const { return static_cast<Control*>(widget()); }
};

// The button has two facts to tell, and they travel apart: whether it is down goes into the state,
// whether the LED is lit into the description.
class LedButtonAccessible : public QAccessibleWidget {
public:
    explicit LedButtonAccessible(TLedButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                return nameOr(button(), button()->faceText());
            case QAccessible::Description: {
                const QString own = button()->accessibleDescription();
                const QString led =
                    button()->ledOn() ? QStringLiteral("LED on") : QStringLiteral("LED off");
                // The window's own description comes first and the LED is appended: "Start pump"
                // becomes "Start pump, LED on".
                return own.isEmpty() ? led : own + QStringLiteral(", ") + led;
            }
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // checked and pressed both follow down(), so a button that stays down reads as both.
        s.checked = button()->down();
        s.pressed = button()->down();
        return s;
    }

private:
    TLedButton* button() const { return static_cast<TLedButton*>(widget()); }
};

// Takes its limits as two numbers because the controls name them differently in their settings.
// They are sorted once, in the constructor: ends of 100 and 0 give minimum 0 and maximum 100.
// Later changes to the settings do not reach an existing wrapper, while the value is read afresh.
template <class Control>
class SlideAccessible : public ValueAccessible<Control> {
public:
    SlideAccessible(Control* control, double end1, double end2)
        : ValueAccessible<Control>(control, QAccessible::Slider),
          min_(std::min(end1, end2)),
          max_(std::max(end1, end2)) {}

    // this-> is required: the base depends on the template parameter, so a bare control() would
    // not be looked up in it.
    QVariant currentValue() const override { return this->control()->value(); }
    QVariant maximumValue() const override { return max_; }
    QVariant minimumValue() const override { return min_; }
    QVariant minimumStepSize() const override { return 0.0; }  // continuous

private:
    double min_;
    double max_;
};

class PotiSlideAccessible : public SlideAccessible<TPotiSlide> {
public:
    explicit PotiSlideAccessible(TPotiSlide* w)
        : SlideAccessible(w, w->settings().valueStart, w->settings().valueEnd) {}

    QString text(QAccessible::Text t) const override {
        // The caption is the fallback here; a plain SlideAccessible leaves the name to
        // QAccessibleWidget.
        if (t == QAccessible::Name) return nameOr(control(), control()->settings().caption);
        return SlideAccessible::text(t);
    }
};

// The dial and the bar meter: the value within the scale, the readout as text and description.
template <class Meter>
class MeterAccessible : public ValueAccessible<Meter> {
public:
    using ValueAccessible<Meter>::ValueAccessible;

    QAccessible::State state() const override {
        QAccessible::State s = ValueAccessible<Meter>::state();
        s.readOnly = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                return nameOr(meter(), meter()->settings().caption);
            case QAccessible::Description:
            case QAccessible::Value:
                // Both questions get the model's display text in place of the base's six-digit
                // number. A description set on the widget is not consulted.
                return QString::fromStdString(meter()->model().displayText());
            default:
                return ValueAccessible<Meter>::text(t);
        }
    }

    QVariant currentValue() const override { return meter()->model().value(); }
    QVariant maximumValue() const override { return meter()->model().settings().valueEnd; }
    QVariant minimumValue() const override { return meter()->model().settings().valueStart; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    Meter* meter() const { return this->control(); }
};

// Read-only: the receive cycle is the only writer.
class GaugeAccessible : public ValueAccessible<TGaugeGp> {
public:
    explicit GaugeAccessible(TGaugeGp* w) : ValueAccessible(w, QAccessible::ProgressBar) {}

    QVariant currentValue() const override { return control()->value(); }
    QVariant maximumValue() const override { return control()->settings().valueMax; }
    QVariant minimumValue() const override { return control()->settings().valueMin; }
    QVariant minimumStepSize() const override { return 1.0; }
};

// Value: the committed value, which only the operator's typing changes. Text: the shown row,
// with the entry cursor while editing; nothing is ever selected.
class NumEditAccessible : public ValueAccessible<TNumEdit>, public QAccessibleTextInterface {
public:
    explicit NumEditAccessible(TNumEdit* w) : ValueAccessible(w, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return ValueAccessible::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        // Replaces the base's formatted number with the shown row, which during an entry may
        // differ from the committed value in currentValue().
        if (t == QAccessible::Value) return edit()->text();
        return ValueAccessible::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = ValueAccessible::state();
        s.editable = true;
        return s;
    }

    QVariant currentValue() const override { return edit()->valueFloat(); }
    QVariant maximumValue() const override { return edit()->settings().valueMax; }
    QVariant minimumValue() const override { return edit()->settings().valueMin; }
    // One unit of the last decimal: digits 3 gives 0.001, digits 0 gives 1.
    QVariant minimumStepSize() const override { return std::pow(10.0, -edit()->settings().digits); }

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override {
        // Cursor places in the entry start at 1 and offsets here at 0; without an entry in
        // progress the cursor is reported at 0.
        return edit()->entry().editing() ? edit()->entry().cursor() - 1 : 0;
    }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        return edit()->text().mid(start, end - start);
    }
    int characterCount() const override { return int(edit()->text().size()); }
    QRect characterRect(int offset) const override {
        // characterRect() and offsetAtPoint() shift by one in opposite directions, cells being
        // numbered from 1, so the two must change together.
        const QRect cell = edit()->cellRect(offset + 1);
        return QRect(edit()->mapToGlobal(cell.topLeft()), cell.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = edit()->mapFromGlobal(point);
        // Checked first, as positionAt() is given x alone and could not tell a point above or
        // below the row.
        if (!edit()->textArea().contains(local)) return -1;
        return edit()->positionAt(local.x()) - 1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    TNumEdit* edit() const { return control(); }
};

class RotLabelAccessible : public QAccessibleWidget {
public:
    explicit RotLabelAccessible(TRotLabel* w) : QAccessibleWidget(w, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return nameOr(widget(), label()->caption());
        return QAccessibleWidget::text(t);
    }

private:
    TRotLabel* label() const { return static_cast<TRotLabel*>(widget()); }
};

}  // namespace

// The first match decides, and each call that matches makes a new wrapper, which Qt then keeps and
// deletes. An object of another type, or a null one, yields nullptr, which leaves Qt to look
// elsewhere.
QAccessibleInterface* kitAccessibleFactory(const QString&, QObject* object) {
    if (auto* w = qobject_cast<TLedButton*>(object)) return new LedButtonAccessible(w);
    if (auto* w = qobject_cast<TPotiSlide*>(object)) return new PotiSlideAccessible(w);
    if (auto* w = qobject_cast<TSlider*>(object)) {
        return new SlideAccessible<TSlider>(w, w->settings().valueMin, w->settings().valueMax);
    }
    if (auto* w = qobject_cast<TMeter270*>(object)) {
        return new MeterAccessible<TMeter270>(w, QAccessible::Dial);
    }
    if (auto* w = qobject_cast<TMeterPanelV*>(object)) {
        return new MeterAccessible<TMeterPanelV>(w, QAccessible::ProgressBar);
    }
    if (auto* w = qobject_cast<TGaugeGp*>(object)) return new GaugeAccessible(w);
    if (auto* w = qobject_cast<TNumEdit*>(object)) return new NumEditAccessible(w);
    if (auto* w = qobject_cast<TRotLabel*>(object)) return new RotLabelAccessible(w);
    return nullptr;
}

}  // namespace ondalis
