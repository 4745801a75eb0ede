/*
 * Gives assistive technology a view of the two meter widgets through Qt's accessibility classes.
 * The factory matches the class name and makes one shared interface class, handing it a role and a
 * small function that casts the widget to its own type and fetches its model and caption. Text and
 * value queries call that function afresh, so the answers follow the meter's present state.
 */
#include "widgets/meter_accessible.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include "widgets/t_meter_270.h"
#include "widgets/t_meter_panel_v.h"

namespace ondalis {

namespace {

// What the accessible side needs from either meter.
struct MeterView {
    // Borrowed from the widget, so a view is made for one query and not kept.
    const MeterModel* model;
    QString caption;
};

class AccessibleMeter : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    AccessibleMeter(QWidget* w, QAccessible::Role role, MeterView (*view)(QWidget*))
        : QAccessibleWidget(w, role), view_(view) {}

    // Qt finds the value interface through this cast. The static_cast must come before the
    // conversion to void*, since the second base sits at another address within the object.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        const MeterView v = view_(widget());
        switch (t) {
            case QAccessible::Name: {
                const QString name = widget()->accessibleName();
                return name.isEmpty() ? v.caption : name;
            }
            case QAccessible::Description:
            case QAccessible::Value:
                return QString::fromStdString(v.model->displayText());
            default:
                return QAccessibleWidget::text(t);
        }
    }

    // This is the value as set; with damping it runs ahead of the text, which follows the smoothed
    // value.
    QVariant currentValue() const override { return view_(widget()).model->value(); }
    void setCurrentValue(const QVariant&) override {}  // meters only show
    QVariant maximumValue() const override { return view_(widget()).model->settings().valueEnd; }
    QVariant minimumValue() const override { return view_(widget()).model->settings().valueStart; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    MeterView (*view_)(QWidget*);
};

// The cast is unchecked and relies on the factory pairing this function with the matching class
// name.
MeterView dialView(QWidget* w) {
    auto* m = static_cast<TMeter270*>(w);
    return {&m->model(), m->settings().caption};
}

MeterView barView(QWidget* w) {
    auto* m = static_cast<TMeterPanelV*>(w);
    return {&m->model(), m->settings().caption};
}

}  // namespace

QAccessibleInterface* meterAccessibleFactory(const QString& classname, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    // The name must carry its namespace, as Qt's meta-object reports it.
    if (classname == QLatin1String("ondalis::TMeter270")) {
        return new AccessibleMeter(static_cast<QWidget*>(object), QAccessible::Dial, dialView);
    }
    if (classname == QLatin1String("ondalis::TMeterPanelV")) {
        return new AccessibleMeter(static_cast<QWidget*>(object), QAccessible::ProgressBar,
                                   barView);
    }
    return nullptr;
}

}  // namespace ondalis
