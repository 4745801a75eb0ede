/*
 * Presents three widgets to assistive tools through Qt's accessibility interfaces. The factory at
 * the end picks a wrapper by the object's real type; each wrapper reads its widget afresh at every
 * query and stores nothing of its own. Qt asks interface_cast() whether a wrapper offers a value
 * or text, then calls the methods of that interface. The setters have empty bodies, so no request
 * from outside reaches a widget through them.
 */
#include "widgets/field_accessible.h"

#include <QAccessibleWidget>
#include <cmath>

#include "widgets/t_gauge_gp.h"
#include "widgets/t_num_edit.h"
#include "widgets/t_rot_label.h"

namespace ondalis {

namespace {

class NumEditAccessible : public QAccessibleWidget,
                          public QAccessibleValueInterface,
                          public QAccessibleTextInterface {
public:
    explicit NumEditAccessible(TNumEdit* w) : QAccessibleWidget(w, QAccessible::EditableText) {}

    TNumEdit* edit() const { return static_cast<TNumEdit*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The value and text bases lie at their own addresses inside the object, so each cast must
        // name its base before the pointer becomes void*.
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        // Gives the shown row, which during an entry may differ from the committed value in
        // currentValue().
        if (t == QAccessible::Value) return edit()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        return s;
    }

    // Value: the committed value. Only the operator's typing changes it.
    QVariant currentValue() const override { return edit()->valueFloat(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return edit()->settings().valueMax; }
    QVariant minimumValue() const override { return edit()->settings().valueMin; }
    // One unit of the last decimal place: with digits at 2 the step is 0.01.
    QVariant minimumStepSize() const override { return std::pow(10.0, -edit()->settings().digits); }

    // Text: the shown row, with the entry cursor while editing. Nothing is ever selected.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override {
        // The entry counts cursor places from 1, the interface from 0, so place 3 is reported as
        // 2.
        return edit()->entry().editing() ? edit()->entry().cursor() - 1 : 0;
    }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        // end is exclusive: 2 and 5 give the three characters at 2, 3 and 4.
        return edit()->text().mid(start, end - start);
    }
    int characterCount() const override { return int(edit()->text().size()); }
    QRect characterRect(int offset) const override {
        // Cells are numbered from 1, hence offset 0 asks for cell 1; only the corner needs mapping
        // to the screen.
        const QRect cell = edit()->cellRect(offset + 1);
        return QRect(edit()->mapToGlobal(cell.topLeft()), cell.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = edit()->mapFromGlobal(point);
        if (!edit()->textArea().contains(local)) return -1;
        return edit()->positionAt(local.x()) - 1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }
};

class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(TGaugeGp* w) : QAccessibleWidget(w, QAccessible::ProgressBar) {}

    TGaugeGp* gauge() const { return static_cast<TGaugeGp*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::number(gauge()->value());
        return QAccessibleWidget::text(t);
    }

    // Read-only: the receive cycle is the only writer.
    QVariant currentValue() const override { return gauge()->value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return gauge()->settings().valueMax; }
    QVariant minimumValue() const override { return gauge()->settings().valueMin; }
    QVariant minimumStepSize() const override { return 1.0; }
};

class RotLabelAccessible : public QAccessibleWidget {
public:
    explicit RotLabelAccessible(TRotLabel* w) : QAccessibleWidget(w, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        // A name set on the widget wins; the caption stands in only when there is none.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<TRotLabel*>(widget())->caption();
        }
        return QAccessibleWidget::text(t);
    }
};

}  // namespace

// The class name goes unused since qobject_cast tests the object itself, which also lets
// subclasses match and turns a null object into nullptr. Qt keeps the returned wrapper and deletes
// it, so nothing here frees it.
QAccessibleInterface* fieldAccessibleFactory(const QString&, QObject* object) {
    if (auto* w = qobject_cast<TNumEdit*>(object)) return new NumEditAccessible(w);
    if (auto* w = qobject_cast<TGaugeGp*>(object)) return new GaugeAccessible(w);
    if (auto* w = qobject_cast<TRotLabel*>(object)) return new RotLabelAccessible(w);
    return nullptr;
}

}  // namespace ondalis
