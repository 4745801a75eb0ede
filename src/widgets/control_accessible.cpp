/*
 * Presents the operator controls to assistive technology through Qt's accessibility interfaces.
 * The factory at the end tests an object's type and wraps it in a matching adapter. The adapters
 * read text, state and value from the widget at each query; only a slide's range is copied, when
 * its adapter is built.
 */
#include "widgets/control_accessible.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include "widgets/t_led_button.h"
#include "widgets/t_poti_slide.h"
#include "widgets/t_slider.h"

namespace ondalis {

namespace {

class LedButtonAccessible : public QAccessibleWidget {
public:
    explicit LedButtonAccessible(TLedButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                const QString name = button()->accessibleName();
                // A name set on the widget wins over the text on its face.
                return name.isEmpty() ? button()->faceText() : name;
            }
            case QAccessible::Description: {
                const QString own = button()->accessibleDescription();
                const QString led =
                    button()->ledOn() ? QStringLiteral("LED on") : QStringLiteral("LED off");
                // The LED state is appended, so a description of its own never hides it: "Pump"
                // reads as "Pump, LED on".
                return own.isEmpty() ? led : own + QStringLiteral(", ") + led;
            }
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->down();
        s.pressed = button()->down();
        return s;
    }

private:
    // The cast holds because the constructor takes nothing but a TLedButton.
    TLedButton* button() const { return static_cast<TLedButton*>(widget()); }
};

// Read-only on purpose: a value set from outside would move the control without sending what
// the operator's gesture sends, so the panel would show a setpoint the drive never got.
template <class Control>
class SlideAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    SlideAccessible(Control* control, double min, double max)
        : QAccessibleWidget(control, QAccessible::Slider), min_(min), max_(max) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast to the value interface is needed before the pointer becomes void: with two base
        // classes that part lies at another address than the object, and the caller cannot correct
        // for it.
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::number(control()->value());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return control()->value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return max_; }
    QVariant minimumValue() const override { return min_; }
    QVariant minimumStepSize() const override { return 0.0; }  // continuous

protected:
    Control* control() const { return static_cast<Control*>(widget()); }

private:
    double min_;
    double max_;
};

class PotiSlideAccessible : public SlideAccessible<TPotiSlide> {
public:
    // A slide may run downwards: valueStart 100 and valueEnd 0 still report a minimum of 0 and a
    // maximum of 100.
    explicit PotiSlideAccessible(TPotiSlide* slide)
        : SlideAccessible(slide, std::min(slide->settings().valueStart, slide->settings().valueEnd),
                          std::max(slide->settings().valueStart, slide->settings().valueEnd)) {}

    QString text(QAccessible::Text t) const override {
        // The caption stands in only for a missing name; other texts, the value among them, come
        // from the base class.
        if (t == QAccessible::Name && control()->accessibleName().isEmpty())
            return control()->settings().caption;
        return SlideAccessible::text(t);
    }
};

}  // namespace

// Qt's accessibility cache takes over the returned adapter, so nothing here deletes it.
QAccessibleInterface* controlAccessibleFactory(const QString&, QObject* object) {
    if (auto* button = qobject_cast<TLedButton*>(object)) return new LedButtonAccessible(button);
    if (auto* slide = qobject_cast<TPotiSlide*>(object)) return new PotiSlideAccessible(slide);
    if (auto* slider = qobject_cast<TSlider*>(object)) {
        const auto& s = slider->settings();
        return new SlideAccessible<TSlider>(slider, std::min(s.valueMin, s.valueMax),
                                            std::max(s.valueMin, s.valueMax));
    }
    return nullptr;
}

}  // namespace ondalis
